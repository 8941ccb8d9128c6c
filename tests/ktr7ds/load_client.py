"""One client of the load test: for the seconds given, reads and writes one device straight from
the device (not from the polling cache) and checks every answer. Prints one JSON line: the
number of calls and the failures (DevFailed texts and wrong answers)."""

import json
import sys
import time

import tango

address, seconds, flag = sys.argv[1], float(sys.argv[2]), sys.argv[3]

device = tango.DeviceProxy(address)
device.set_source(tango.DevSource.DEV)
calls = 0
failures = []


def expect(name, got, wanted):
    if got != wanted:
        failures.append("%s read %r, not %r" % (name, got, wanted))


deadline = time.monotonic() + seconds
value = False
while time.monotonic() < deadline and len(failures) < 10:
    try:
        value = not value
        # A decoder flag is read, changed and written back in one exchange: another client's
        # write of another flag can never undo this one.
        device.write_attribute(flag, value)
        expect(flag, device.read_attribute(flag).value, value)
        expect("Temperature", device.read_attribute("Temperature").value, 298.15)
        expect("ProductNumber", device.read_attribute("ProductNumber").value, 7000123)
        expect("FirmwareDate", device.read_attribute("FirmwareDate").value, "2015-08-17")
        device.write_attribute("LaserIntensity", 10.0 + calls % 90)
        calls += 6
    except tango.DevFailed as failure:
        failures.append(failure.args[0].desc)
print(json.dumps({"calls": calls, "failures": failures}))
