"""The bus scan over the simulated backplane's configurations, and the devices it finds."""

import pytest

from conftest import run_script

SCAN = """
import json, ktr7
with ktr7.open() as bus:
    slots = bus.scan()
    # Each device found answers with its own settings.
    for slot in slots:
        bus.device(slot=slot).laser.phase = slot - 128
    phases = [bus.device(slot=slot).laser.phase for slot in slots]
print(json.dumps([slots, phases]))
"""


@pytest.mark.parametrize(
    "simulated, slots", [("0", [0]), ("255", [255]), ("none", [])], ids=["0", "255", "none"]
)
def test_scan_finds_the_device_where_it_sits(simulated, slots):
    assert run_script(SCAN, OSTREL_SIM_SLOT=simulated) == [slots, [s - 128 for s in slots]]


@pytest.mark.several_slots
def test_scan_finds_every_device():
    assert run_script(SCAN, OSTREL_SIM_SLOT="0,5,9") == [[0, 5, 9], [-128, -123, -119]]
