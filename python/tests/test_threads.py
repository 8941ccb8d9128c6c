"""Two devices driven from two threads at once: the package's lock keeps each call whole with its
slot selection, a decoder flag's read-modify-write and the error texts after a failure.

Every library function is wrapped so that it pauses after its call, still counted as under way,
and lets the other thread run: without the lock the other thread's calls would come in between,
which the wrapper notes, and a device would be sent another slot's setting, lose a decoder flag
to the other thread's write-back, or have a receive refused by the simulated adapter."""

import pytest

from conftest import run_script

DRIVE = """
import json, threading, time, ktr7
from ktr7 import _library

SLOTS = [SLOT_LIST]
failures = []
under_way = []  # library calls under way, by name

def paused(name, function):
    def call(*args):
        under_way.append(name)
        if len(under_way) > 1:
            failures.append(f"calls at once: {under_way}")
        try:
            return function(*args)
        finally:
            time.sleep(0.0002)  # the other thread runs meanwhile, unless it waits for the lock
            under_way.remove(name)
    call.argtypes = function.argtypes
    return call

libraries = _library.load()
for name, function in list(libraries._functions.items()):
    libraries._functions[name] = paused(name, function)

with ktr7.open() as bus:
    devices = [bus.device(slot=slot) for slot in SLOTS]
    start = threading.Barrier(len(devices))

    def drive(device, n):
        # Each thread writes a phase of its own sign and a decoder flag of its own and reads them
        # back; with one device behind both handles only the flag is the thread's own.
        flag = ["x_swapped", "y_swapped"][n]
        start.wait()
        for i in range(40):
            try:
                phase = (1 - 2 * n) * (i + 1)
                device.laser.phase = phase
                read = device.laser.phase
                if len(set(SLOTS)) == len(SLOTS) and read != phase:
                    failures.append(f"slot {device.slot}: wrote phase {phase}, read {read}")
                setattr(device.decoder, flag, i % 2 == 0)
                if getattr(device.decoder, flag) != (i % 2 == 0):
                    failures.append(f"slot {device.slot}: {flag} lost")
                device.housekeeping()
            except ktr7.Error as error:
                failures.append(f"slot {device.slot}: {error!r}")

    threads = [threading.Thread(target=drive, args=(d, n)) for n, d in enumerate(devices)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
print(json.dumps(failures[:5]))
"""


@pytest.mark.parametrize(
    "simulated, slots",
    [
        pytest.param("0", [0, 0], id="one device, two handles"),
        pytest.param("0,5", [0, 5], id="devices in two slots", marks=pytest.mark.several_slots),
    ],
)
def test_two_threads_never_interleave_their_calls(simulated, slots):
    code = DRIVE.replace("SLOT_LIST", ", ".join(map(str, slots)))
    assert run_script(code, OSTREL_SIM_SLOT=simulated) == []
