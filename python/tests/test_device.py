"""The device on the default simulated backplane (a KTR-7 in slot 0): settings written and read
back, values refused before anything is sent, the grouped readings, slots and a closed bus. The
tests that take the fixture device run through both transports: the libraries in this process and
the device server over Tango."""

import math
import re
from fractions import Fraction

import pytest

from conftest import run_script

import ktr7
from ktr7._quantities import QUANTITIES
from ktr7._transport import Transport

# attribute, values written and read back, the type read
SETTINGS = [
    ("laser.enabled", [True, False], bool),
    ("laser.intensity", [1, 55.0, 40.3, 100], float),
    ("laser.duty_cycle", [1, 40.0, 12.7, 99], float),
    ("laser.phase", [-180, -90, 0, 180], int),
    ("detector.amplification", [1, 12.5, 99.9, 100], float),
    ("decoder.x_plain", [True, False], bool),
    ("decoder.x_swapped", [True, False], bool),
    ("decoder.y_plain", [True, False], bool),
    ("decoder.y_swapped", [True, False], bool),
]
DECODER_FLAGS = ["x_plain", "x_swapped", "y_plain", "y_swapped"]


def part_of(device, attribute):
    part, name = attribute.split(".")
    return getattr(device, part), name


@pytest.mark.parametrize("attribute, values, kind", SETTINGS)
def test_a_setting_reads_back_what_was_written(device, attribute, values, kind):
    part, name = part_of(device, attribute)
    for value in values:
        setattr(part, name, value)
        read = getattr(part, name)
        # At the device's resolution: 40.3, not the single-precision 40.29999923706055.
        assert (read, type(read)) == (value, kind)


@pytest.mark.parametrize("flag", DECODER_FLAGS)
def test_a_decoder_flag_changes_alone(device, flag):
    for others in (False, True):
        for name in DECODER_FLAGS:
            setattr(device.decoder, name, others)
        setattr(device.decoder, flag, not others)
        read = {name: getattr(device.decoder, name) for name in DECODER_FLAGS}
        assert read == {name: (name == flag) != others for name in DECODER_FLAGS}


# attribute, value, error
REFUSED = [
    ("laser.intensity", 0.99, ValueError),
    ("laser.intensity", 100.01, ValueError),
    ("laser.intensity", math.nan, ValueError),
    ("laser.intensity", math.inf, ValueError),
    ("laser.intensity", -math.inf, ValueError),
    ("laser.intensity", "55", TypeError),
    ("laser.intensity", True, TypeError),
    ("laser.duty_cycle", 0.9, ValueError),
    ("laser.duty_cycle", 99.5, ValueError),
    ("laser.phase", -181, ValueError),
    ("laser.phase", 181, ValueError),
    ("laser.phase", 2**32 - 90, ValueError),  # no wrap-around into the range
    ("laser.phase", 90.0, TypeError),
    ("laser.phase", False, TypeError),
    ("detector.amplification", 0.5, ValueError),
    ("detector.amplification", 100.04, ValueError),  # the library would round it to 100.0
    ("detector.amplification", math.nan, ValueError),
    ("laser.enabled", 2, ValueError),
    ("laser.enabled", "off", TypeError),
    ("laser.enabled", 1.0, TypeError),
    ("decoder.y_swapped", -1, ValueError),
    ("decoder.x_plain", None, TypeError),
    # Too large for a float: refused like any value outside the range.
    ("laser.intensity", 10**400, ValueError),
    ("laser.duty_cycle", -(10**400), ValueError),
    ("laser.phase", 10**400, ValueError),
    ("detector.amplification", Fraction(10**400, 3), ValueError),
    ("laser.enabled", 10**400, ValueError),
    ("decoder.x_swapped", 10**400, ValueError),
]


def case_id(value):
    """A test's id without the 400 digits of a value too large for a float."""
    text = str(value)
    return f"{text[:4]}...({len(text)} characters)" if len(text) > 30 else None


@pytest.mark.parametrize("attribute, value, error", REFUSED, ids=case_id)
def test_a_refused_value_sends_nothing(device, trace, attribute, value, error):
    part, name = part_of(device, attribute)
    trace.mark()
    with pytest.raises(error, match=re.escape(attribute)):
        setattr(part, name, value)
    assert trace.new_lines() == []


IDENTITY = ktr7.Identity(
    product_id="KTR-7 laser and PSD decoder module (simulated)",
    product_number=7000123,
    firmware_version="2.03",
    firmware_date="2015-08-17",
)


def test_readings_of_the_simulated_device(device):
    assert device.housekeeping() == ktr7.Housekeeping(
        supply_5v=5.012, supply_3v=3.301, temperature=298.15
    )
    assert device.clocks() == ktr7.Clocks(
        cpu=48000000, peripheral=24000000, adc=12000000, dac=1000000, memory=96000000
    )
    assert device.identity() == IDENTITY
    first = device.uptime
    assert isinstance(first, float) and 0 <= first <= device.uptime


def test_the_library_gives_the_uptime_exactly_and_its_version(bus):
    device = bus.device(slot=0)
    assert repr(device) == (
        "<ktr7.Device slot=0 product_id='KTR-7 laser and PSD decoder module (simulated)' "
        "product_number=7000123 firmware_version='2.03' firmware_date='2015-08-17'>"
    )
    # Exact to 1/1024 s, not rounded to the millisecond (as the device server gives it).
    assert (device.uptime * 1024).is_integer()
    assert ktr7.library_version() == "1.20"


def test_a_device_over_tango_names_its_server(server):
    device = ktr7.tango_device(server.address)
    # Without a Tango database the server's slot is not known here.
    assert device.slot is None
    assert repr(device) == (
        f"<ktr7.Device tango={server.address!r} slot=None "
        "product_id='KTR-7 laser and PSD decoder module (simulated)' "
        "product_number=7000123 firmware_version='2.03' firmware_date='2015-08-17'>"
    )


def test_the_package_imports_tango_only_for_a_tango_device():
    code = "import json, sys, ktr7; ktr7.open().device(); print(json.dumps('tango' in sys.modules))"
    assert run_script(code) is False


def test_every_call_selects_the_slot_first(bus, trace):
    device = bus.device(slot=0)
    trace.mark()
    device.laser.intensity = 50
    assert device.laser.intensity == 50.0
    assert trace.new_lines() == [
        "Ostrel_SetSlot(0, 1, 0) = 0",
        "Ostrel_Send(1, [0F F4 01], 3, 1) = 0",
        "Ostrel_SetSlot(0, 1, 0) = 0",
        "Ostrel_Send(1, [0F], 1, 0) = 0",
        "Ostrel_Receive(1, ->, 2, 1) = 0 -> [F4 01]",
    ]


@pytest.mark.parametrize(
    "slot, error",
    [(256, ValueError), (-1, ValueError), ("0", TypeError), (True, TypeError), (0.0, TypeError)],
)
def test_a_slot_outside_the_backplane_is_refused(bus, trace, slot, error):
    trace.mark()
    with pytest.raises(error, match="slot"):
        bus.device(slot=slot)
    assert trace.new_lines() == []


def test_a_device_is_at_slot_0_unless_told(bus):
    assert bus.device().slot == 0


# An attribute that is not there, on the object reached by a path from the device
MISSPELLED = [("laser", "intensty"), ("decoder", "x_plane"), ("detector", "gain"), ("", "lazer")]


@pytest.mark.parametrize("path, name", MISSPELLED)
def test_a_misspelled_attribute_is_refused(device, trace, path, name):
    target = getattr(device, path) if path else device
    trace.mark()
    with pytest.raises(AttributeError, match=name):
        setattr(target, name, 5)
    with pytest.raises(AttributeError, match=name):
        getattr(target, name)
    assert trace.new_lines() == []


def test_the_parts_of_a_device_stay(device):
    laser = device.laser
    with pytest.raises(AttributeError):
        device.laser = 5
    assert device.laser is laser


def test_an_empty_slot_has_no_device(bus):
    assert bus.scan() == [0]
    with pytest.raises(ktr7.NotFoundError, match="No KTR-7 answers at QMB slot 5") as raised:
        bus.device(slot=5)
    assert raised.value.slot == 5 and isinstance(raised.value, ktr7.Error)


def test_a_closed_bus_refuses_every_call_and_can_be_opened_again(trace):
    with ktr7.open() as bus:
        device = bus.device(slot=0)
    assert bus.closed
    trace.mark()
    for call in (bus.scan, lambda: bus.device(slot=0), lambda: device.uptime, device.housekeeping):
        with pytest.raises(ktr7.Error, match="closed"):
            call()
    with pytest.raises(ktr7.Error, match="closed"):
        device.laser.phase = 0
    assert trace.new_lines() == []  # leaving the with block made no adapter call either

    with ktr7.open() as again:  # the port stays open: no second Ostrel_Open, only the flush
        assert again.device(slot=0).uptime > 0
    assert trace.new_lines()[0] == "Ostrel_Flush_LPT() = 0"


class MemoryTransport(Transport):
    """A KTR-7 at slot 3 that is only memory: each quantity's value as a transport gives it."""

    def __init__(self, **values):
        self.values = {quantity.name: 0 for quantity in QUANTITIES}
        self.values.update(values)
        self.written = []

    def probe(self, slot, quantities=()):
        return self.read(slot, quantities) if slot == 3 else None

    def read(self, slot, quantities):
        assert slot == 3
        return [self.values[quantity.name] for quantity in quantities]

    def write(self, slot, quantity, value):
        assert slot == 3
        self.written.append((quantity.name, value))
        self.values[quantity.name] = value


def test_a_device_needs_nothing_but_its_transport():
    transport = MemoryTransport(
        **{"product.id": "bench", "product.number": 42, "firmware.version": "1.07"},
        **{"firmware.date": "today", "laser.intensity": 40.29999923706055},
        **{"supply.3v": -1.0, "temperature": 298.1499938964844, "clock.adc": math.nan},
    )
    bus = ktr7.Bus(transport)
    assert bus.scan() == [3]
    with pytest.raises(ktr7.NotFoundError):
        bus.device(slot=4)
    device = bus.device(slot=3)
    assert device.identity() == ktr7.Identity("bench", 42, "1.07", "today")
    assert device.laser.intensity == 40.3
    device.laser.phase = -90
    device.decoder.y_plain = True
    with pytest.raises(ValueError):
        device.laser.duty_cycle = 100
    assert transport.written == [("laser.phase", -90), ("decoder.y.plain", 1)]
    decoder = device.decoder
    assert (device.laser.phase, decoder.y_plain, decoder.x_plain) == (-90, True, False)
    assert device.housekeeping() == ktr7.Housekeeping(0.0, None, 298.15)
    assert device.clocks().adc is None
