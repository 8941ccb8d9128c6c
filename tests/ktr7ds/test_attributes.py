"""KTR7DS registered in a Tango database, two devices at slot 0: every attribute with its value and
unit, writes read back, write values that show the device's setting, refused writes that send
nothing, the commands, and events from the loopback address."""

import threading

import pytest
import tango

from conftest import wait_for

DEVICE = "lab/ktr7/0"
OTHER = "lab/ktr7/other"  # the same KTR-7 as a second device: a client that the first does not see

# Every attribute as the simulated KTR-7 gives it at power-on, with its unit.
READINGS = [
    ("LaserEnabled", False, ""),
    ("LaserIntensity", 50.0, "%"),
    ("LaserDutyCycle", 50.0, "%"),
    ("LaserPhase", 0, "deg"),
    ("DetectorAmplification", 1.0, ""),
    ("DecoderXPlain", False, ""),
    ("DecoderXSwapped", False, ""),
    ("DecoderYPlain", False, ""),
    ("DecoderYSwapped", False, ""),
    ("Supply5V", 5.012, "V"),
    ("Supply3V", 3.301, "V"),
    ("Temperature", 298.15, "K"),
    ("ClockCPU", 48000000, "Hz"),
    ("ClockPeripheral", 24000000, "Hz"),
    ("ClockADC", 12000000, "Hz"),
    ("ClockDAC", 1000000, "Hz"),
    ("ClockMemory", 96000000, "Hz"),
    ("Uptime", None, "s"),  # grows: checked apart
    ("FirmwareVersion", "2.03", ""),
    ("FirmwareDate", "2015-08-17", ""),
    ("ProductId", "KTR-7 laser and PSD decoder module (simulated)", ""),
    ("ProductNumber", 7000123, ""),
]

WRITES = [
    ("LaserEnabled", True),
    ("LaserIntensity", 12.5),
    ("LaserDutyCycle", 99.0),
    ("LaserPhase", -180),
    ("DetectorAmplification", 100.0),
]

DECODER_FLAGS = ["DecoderXPlain", "DecoderXSwapped", "DecoderYPlain", "DecoderYSwapped"]


@pytest.fixture(scope="module")
def server(start_server):
    # Its events on the loopback address (Tango's choice is the host's).
    return start_server({DEVICE: {}, OTHER: {"Slot": "0"}}, endpoint="giop:tcp:127.0.0.1:")


@pytest.fixture(scope="module")
def device(server):
    return server.proxy(DEVICE)


def test_every_attribute_reads_with_its_unit_and_a_setting_with_its_setpoint(device):
    assert sorted(device.get_attribute_list()) == sorted(
        [name for name, _, _ in READINGS] + ["State", "Status"])
    for name, value, unit in READINGS:
        reading = device.read_attribute(name)
        assert reading.quality == tango.AttrQuality.ATTR_VALID, name
        assert device.get_attribute_config(name).unit == unit, name
        if value is not None:
            assert reading.value == value, name
        if name in dict(WRITES):
            # The setpoint as the device holds it, never Tango's 0.0 or True at start.
            assert reading.w_value == reading.value, name
    assert device.read_attribute("Uptime").value > 0
    assert device.state() == tango.DevState.ON


def test_writable_attributes_read_back_what_was_written(device):
    for name, value in WRITES:
        device.write_attribute(name, value)
        assert device.read_attribute(name).value == value, name


def test_a_read_shows_a_setting_changed_behind_the_devices_back_as_its_setpoint(server, device):
    other = server.proxy(OTHER)
    for name, value in [("LaserIntensity", 33.3), ("LaserPhase", 45), ("DecoderYSwapped", True),
                        ("LaserEnabled", False)]:
        device.read_attribute(name)
        other.write_attribute(name, value)
        reading = device.read_attribute(name)
        assert (reading.value, reading.w_value) == (value, value), name
    other.write_attribute("DecoderYSwapped", False)
    # Written at a finer step than the device's: the setpoint is what the device took.
    device.write_attribute("LaserIntensity", 12.34)
    reading = device.read_attribute("LaserIntensity")
    assert (reading.value, reading.w_value) == (12.3, 12.3)


def test_a_decoder_write_changes_that_flag_only(device):
    for flag in DECODER_FLAGS:
        device.write_attribute(flag, True)
        assert [device.read_attribute(f).value for f in DECODER_FLAGS] == \
            [f == flag for f in DECODER_FLAGS], flag
        device.write_attribute(flag, False)


def refused(device, name, value):
    """The DevFailed's reason when the write is refused, None when it is taken."""
    try:
        device.write_attribute(name, value)
    except tango.DevFailed as failure:
        return failure.args[0].reason
    return None


def test_out_of_range_and_nan_writes_are_refused_and_send_nothing(device):
    device.write_attribute("LaserIntensity", 40.0)
    device.write_attribute("LaserPhase", 10)
    # The library would clamp and send each of these: an unchanged value shows nothing was sent.
    assert refused(device, "LaserIntensity", 100.1) == "API_WAttrOutsideLimit"
    assert refused(device, "LaserIntensity", 0.9) == "API_WAttrOutsideLimit"
    assert refused(device, "LaserIntensity", float("nan")) is not None
    assert refused(device, "LaserPhase", 181) == "API_WAttrOutsideLimit"
    assert device.read_attribute("LaserIntensity").value == 40.0
    assert device.read_attribute("LaserPhase").value == 10


def test_read_only_attributes_cannot_be_written(device):
    assert refused(device, "Temperature", 300.0) == "API_AttrNotWritable"


def test_commands(device):
    assert device.command_inout("Check") is True
    device.command_inout("Flush")
    assert device.state() == tango.DevState.ON


def test_polled_attributes_send_events_from_the_loopback_address(device):
    for name in ("Supply5V", "Supply3V", "Temperature", "Uptime"):
        assert device.get_attribute_poll_period(name) > 0, name
    admin = tango.DeviceProxy(device.adm_name())
    received = []
    changed = threading.Event()

    def on_event(event):
        if not event.err:
            received.append(event.attr_value.value)
            if len(received) >= 2:
                changed.set()

    subscription = device.subscribe_event("Uptime", tango.EventType.CHANGE_EVENT, on_event)
    try:
        # The first event carries the value at subscription; the next, a change from polling.
        assert changed.wait(10), "no change event: %r" % received
        assert received[1] > received[0]
    finally:
        device.unsubscribe_event(subscription)
    # The archiver's events: the first, at subscription, carries the value.
    archived = []
    subscription = device.subscribe_event("Temperature", tango.EventType.ARCHIVE_EVENT,
                                          archived.append)
    try:
        wait_for(lambda: archived, 10, "an archive event")
        assert not archived[0].err and archived[0].attr_value.value == 298.15
    finally:
        device.unsubscribe_event(subscription)
    _, endpoints = admin.command_inout("ZmqEventSubscriptionChange", ["info"])
    channels = [line for line in endpoints if "tcp://" in line]
    assert channels and all("tcp://127.0.0.1:" in line for line in channels), endpoints
