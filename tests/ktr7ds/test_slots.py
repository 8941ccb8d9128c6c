"""Two KTR-7s at two QMB slots in one KTR7DS, from a file database: each device reaches its own
slot, also while both are used at once, on a simulated backplane with devices in two slots
(OSTREL_SIM_SLOT=0,5)."""

import threading

import pytest
import tango

DEVICES = {"lab/ktr7/0": 0, "lab/ktr7/5": 5}
INTENSITY = {"lab/ktr7/0": 20.0, "lab/ktr7/5": 70.0}


@pytest.fixture(scope="module")
def server(start_server):
    # The file database: a one-server trial configured without a Tango database.
    return start_server({name: {"Slot": str(slot)} for name, slot in DEVICES.items()},
                        adapter={"OSTREL_SIM_SLOT": "0,5"}, route="file")


def test_two_devices_at_two_slots_in_one_server(server):
    for name in DEVICES:
        device = server.proxy(name)
        assert device.state() == tango.DevState.ON, device.status()
        device.write_attribute("LaserIntensity", INTENSITY[name])
    for name in DEVICES:
        assert server.proxy(name).read_attribute("LaserIntensity").value == INTENSITY[name]


def test_each_device_keeps_to_its_slot_while_both_are_used(server):
    wrong = []

    def hammer(name):
        device = server.proxy(name)
        device.set_source(tango.DevSource.DEV)
        for _ in range(300):
            value = device.read_attribute("LaserIntensity").value
            if value != INTENSITY[name]:
                wrong.append("%s read %r" % (name, value))

    threads = [threading.Thread(target=hammer, args=(name,)) for name in DEVICES]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []
