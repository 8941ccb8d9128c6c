"""KTR7DS registered in a Tango database: a KTR-7 at slot 0 whose adapter fails one
laser-intensity read (the exception's form) and whose 3 V reading is missing, an empty slot, and a
Slot property that names no slot. State, Status, alarms, and the server's own range check when a
client widens a range."""

import pytest
import tango

from conftest import wait_for

DEVICE = "lab/ktr7/0"
EMPTY = "lab/ktr7/9"
MISCONFIGURED = "lab/ktr7/x"
POLLED = ["Supply5V", "Supply3V", "Temperature", "Uptime"]

# 0x0F is the laser intensity's code, which polling never reads: the third read fails, the
# second after the one the start makes for the write value.
ADAPTER = {
    "OSTREL_FAULT": "receive:0x0F@3",
    "OSTREL_FAULT_MESSAGE": "Bus glitch",
    "OSTREL_FAULT_IO_MESSAGE": "SDA held low",
    "OSTREL_SIM_MISSING": "3V",
}


@pytest.fixture(scope="module")
def server(start_server):
    return start_server({DEVICE: {"Slot": "0"}, EMPTY: {"Slot": "9"},
                         MISCONFIGURED: {"Slot": "300"}}, adapter=ADAPTER)


@pytest.fixture(scope="module")
def device(server):
    return server.proxy(DEVICE)


def failure_of(call):
    with pytest.raises(tango.DevFailed) as failure:
        call()
    return failure.value.args[0]


def test_a_failed_call_gives_fault_with_its_texts_until_the_device_answers(device):
    # Polling succeeds in the background and would set ON again at once: stopped meanwhile.
    for name in POLLED:
        device.stop_poll_attribute(name)
    try:
        assert device.read_attribute("LaserIntensity").value == 50.0
        expected = "Error at KTR_7_GetLaserIntensity: Bus glitch, I/O Error Message: SDA held low"
        with pytest.raises(tango.DevFailed) as failure:
            device.read_attribute("LaserIntensity")
        # The server's contract (docs/tango-server.md): the error line first, for people, then
        # each fact whole in an error of its own, for programs.
        origin = "KTR7::read LaserIntensity"
        errors = failure.value.args[:5]  # the client adds its own after the server's
        assert [(error.reason, error.desc, error.origin) for error in errors] == [
            ("KTR7_CallFailed", expected, origin),
            ("KTR7_Function", "KTR_7_GetLaserIntensity", origin),
            ("KTR7_Result", "-99", origin),
            ("KTR7_Message", "Bus glitch", origin),
            ("KTR7_IOMessage", "SDA held low", origin),
        ]
        assert device.state() == tango.DevState.FAULT
        assert device.status() == expected
        # The next access tries again: no restart, no Init.
        assert device.read_attribute("LaserIntensity").value == 50.0
        assert device.state() == tango.DevState.ON
    finally:
        for name in POLLED:
            device.poll_attribute(name, 3000)


def test_a_missing_reading_is_invalid_not_a_number(device):
    reading = device.read_attribute("Supply3V")
    assert reading.quality == tango.AttrQuality.ATTR_INVALID
    assert reading.value is None
    assert device.read_attribute("Supply5V").quality == tango.AttrQuality.ATTR_VALID
    assert device.state() == tango.DevState.ON


def test_alarm_limits_that_the_temperature_leaves_give_alarm(device):
    config = device.get_attribute_config("Temperature")
    low_limit = config.alarms.max_alarm
    config.alarms.max_alarm = "290"  # the device reads 298.15 K
    device.set_attribute_config(config)
    try:
        wait_for(lambda: device.state() == tango.DevState.ALARM, 10, "ALARM")
        assert "Temperature" in device.status()
        assert device.read_attribute("Temperature").quality == tango.AttrQuality.ATTR_ALARM
    finally:
        config.alarms.max_alarm = low_limit
        device.set_attribute_config(config)
    wait_for(lambda: device.state() == tango.DevState.ON, 10, "ON after the limits went back")


def test_the_server_checks_the_range_when_a_client_widened_it(device):
    device.write_attribute("LaserDutyCycle", 30.0)
    config = device.get_attribute_config("LaserDutyCycle")
    config.max_value = "1000"
    device.set_attribute_config(config)
    try:
        error = failure_of(lambda: device.write_attribute("LaserDutyCycle", 99.5))
        assert error.reason == "KTR7_OutOfRange"
        assert error.desc == "LaserDutyCycle: 99.5 is outside 1.0 to 99.0 %"
    finally:
        config.max_value = "99.0"
        device.set_attribute_config(config)
    assert device.read_attribute("LaserDutyCycle").value == 30.0


def test_an_empty_slot_is_a_fault_until_a_ktr7_answers_there(server):
    empty = server.proxy(EMPTY)
    assert empty.state() == tango.DevState.FAULT
    assert empty.status() == "no KTR-7 at slot 9"
    error = failure_of(lambda: empty.read_attribute("Temperature"))
    assert (error.reason, error.desc) == ("KTR7_NoDevice", "no KTR-7 at slot 9")
    assert empty.command_inout("Check") is False


def test_a_slot_property_that_names_no_slot_is_a_fault(server):
    misconfigured = server.proxy(MISCONFIGURED)
    assert misconfigured.state() == tango.DevState.FAULT
    assert misconfigured.status() == "Slot property '300' is not a QMB slot (0 to 255)"
    assert failure_of(lambda: misconfigured.read_attribute("Uptime")).reason == "KTR7_BadSlot"
