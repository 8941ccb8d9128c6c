"""Failures, each in a fresh interpreter with its adapter configuration (or, over Tango, a
server of its own): injected adapter failures, missing readings, libraries that are missing or of
another major version, a server that does not answer."""

import dataclasses
import os
import pickle

import pytest

from conftest import LIBRARY_DIR, free_port, run_script, trace_calls

import ktr7

# Runs ACTION twice; prints what each attempt raised (an AdapterError's four attributes and its
# text) or null. Each fault fires on its first matching call only: the second attempt succeeds.
ATTEMPTS = """
import json, ktr7
def attempt():
    bus = ktr7.open()
    ACTION
outcomes = []
for _ in range(2):
    try:
        attempt()
        outcomes.append(None)
    except ktr7.AdapterError as error:
        outcomes.append([error.function, error.result, error.message, error.io_message, str(error)])
print(json.dumps(outcomes))
"""

# OSTREL_FAULT rule, action, the function named
FAULTS = [
    ("open@1", "pass", "Ostrel_Open"),
    ("flush@1", "pass", "Ostrel_Flush_LPT"),
    ("setslot@2=-3", "bus.device(slot=0).uptime", "Ostrel_SetSlot"),
    ("check@1", "bus.scan()", "KTR_7_Check"),
    ("receive:0x0F@1=-5", "bus.device(slot=0).laser.intensity", "KTR_7_GetLaserIntensity"),
    ("send:0x11@1", "bus.device(slot=0).laser.phase = 45", "KTR_7_SetLaserPhase"),
    # The decoder's read succeeds, its write back fails.
    ("send:0x13@2", "bus.device(slot=0).decoder.y_plain = True", "KTR_7_SetDecoderConfiguration"),
    ("receive:0x06@1", "bus.device(slot=0).housekeeping()", "KTR_7_Get5V"),
    ("receive:0x01@1", "bus.device(slot=0)", "KTR_7_Prod_ID"),
]


@pytest.mark.parametrize("rule, action, function", FAULTS)
def test_a_failed_call_raises_with_the_adapter_texts(tmp_path, rule, action, function):
    trace = tmp_path / "trace"
    outcomes = run_script(
        ATTEMPTS.replace("ACTION", action),
        OSTREL_FAULT=rule,
        OSTREL_FAULT_MESSAGE="Bus jammed",
        OSTREL_FAULT_IO_MESSAGE="SDA held low",
        OSTREL_TRACE=str(trace),
    )
    result = int(rule.partition("=")[2] or -99)
    text = f"Error at {function}: Bus jammed, I/O Error Message: SDA held low"
    assert outcomes == [[function, result, "Bus jammed", "SDA held low", text], None]

    # After the failed call the buffers are flushed, except after a failed open (no port) or
    # flush.
    lines = trace_calls(trace.read_text())
    failed = next(i for i, line in enumerate(lines) if line.endswith(f" = {result}"))
    after = [line.partition("(")[0] for line in lines[failed + 1 :]]
    expected = [] if function in ("Ostrel_Open", "Ostrel_Flush_LPT") else ["Ostrel_Flush_LPT"]
    assert after[: len(expected)] == expected


def test_an_adapter_error_survives_pickling():
    error = ktr7.AdapterError("KTR_7_GetTemp", -3, "No acknowledge", "address 0x20")
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.function, copy.result, copy.message, copy.io_message, str(copy)) == (
        "KTR_7_GetTemp",
        -3,
        "No acknowledge",
        "address 0x20",
        "Error at KTR_7_GetTemp: No acknowledge, I/O Error Message: address 0x20",
    )
    not_found = pickle.loads(pickle.dumps(ktr7.NotFoundError(9)))
    assert (not_found.slot, str(not_found)) == (9, "No KTR-7 answers at QMB slot 9")


FAULT_TEXTS = {"OSTREL_FAULT_MESSAGE": "Bus jammed", "OSTREL_FAULT_IO_MESSAGE": "SDA held low"}


# The third laser-intensity read (code 0x0F) fails, and every send of the phase's code (0x11)
# after the first, which reads it.
@pytest.mark.adapter(OSTREL_FAULT="receive:0x0F@3,send:0x11@2+=-3", **FAULT_TEXTS)
def test_a_failed_call_raises_the_same_error_over_either_transport(device, transport):
    if transport == "library":
        # What the device server reads at its start, for the settings' write values.
        device.laser.intensity, device.laser.phase
    assert device.laser.intensity == 50.0
    with pytest.raises(ktr7.AdapterError) as raised:
        device.laser.intensity
    error = raised.value
    assert (error.function, error.message, error.io_message, str(error)) == (
        "KTR_7_GetLaserIntensity",
        "Bus jammed",
        "SDA held low",
        "Error at KTR_7_GetLaserIntensity: Bus jammed, I/O Error Message: SDA held low",
    )
    assert error.result == -99  # over Tango too: the server passes all four facts on
    assert device.laser.intensity == 50.0  # the next call succeeds
    with pytest.raises(ktr7.AdapterError, match="^Error at KTR_7_SetLaserPhase: Bus jammed"):
        device.laser.phase = 45


@pytest.mark.adapter(OSTREL_SIM_SLOT="none")
def test_an_empty_slot_raises_not_found_over_either_transport(request, transport):
    with pytest.raises(ktr7.NotFoundError) as raised:
        request.getfixturevalue("device")
    assert raised.value.slot == 0


@pytest.mark.parametrize(
    "expected",
    [
        pytest.param([None, 3.301, None], marks=pytest.mark.adapter(OSTREL_SIM_MISSING="5V,TEMP")),
        pytest.param([5.012, None, 298.15], marks=pytest.mark.adapter(OSTREL_SIM_MISSING="3V")),
        pytest.param([None] * 3, marks=pytest.mark.adapter(OSTREL_SIM_MISSING="5V,3V,TEMP")),
    ],
)
def test_a_missing_reading_is_none(device, expected):
    assert list(dataclasses.astuple(device.housekeeping())) == expected


def test_a_server_that_does_not_answer_raises_an_error_naming_it():
    pytest.importorskip("tango")
    address = f"tango://127.0.0.1:{free_port()}/lab/ktr7/0#dbase=no"
    with pytest.raises(ktr7.Error) as raised:
        ktr7.tango_device(address)
    assert type(raised.value) is ktr7.Error
    assert str(raised.value).startswith(f"{address}: Failed to read_attributes on device ")
    assert str(raised.value).endswith(": Failed to connect to device lab/ktr7/0")


# Prints the LibraryError's text, or the library's version when it loaded.
LOAD = """
import json, ktr7
try:
    print(json.dumps(ktr7.library_version()))
except ktr7.LibraryError as error:
    print(json.dumps(str(error)))
"""


def test_a_missing_library_says_what_was_searched(tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    message = run_script(LOAD, KTR7_LIBRARY_DIR=str(empty))
    assert message.startswith("the adapter library libOstrel.so.1 was not found; searched:\n")
    assert f"\n  KTR7_LIBRARY_DIR ({empty}): no libOstrel.so.1\n" in message
    assert "\n  the system's loader: libOstrel.so.1: cannot open shared object file" in message

    # The adapter library alone: the device library is the one missing.
    adapter_only = tmp_path / "adapter-only"
    adapter_only.mkdir()
    (adapter_only / "libOstrel.so.1").symlink_to(os.path.join(LIBRARY_DIR, "libOstrel.so.1"))
    message = run_script(LOAD, KTR7_LIBRARY_DIR=str(adapter_only))
    assert message.startswith("the device library libKTR-7.so.1 was not found; searched:\n")
    assert f"\n  KTR7_LIBRARY_DIR ({adapter_only}): no libKTR-7.so.1\n" in message


@pytest.mark.parametrize(
    "word, found", [("0x0100", None), ("0x01FF", None), ("0x0200", "2.00"), ("0x00FF", "0.255")]
)
def test_only_major_version_1_of_the_adapter_is_accepted(word, found):
    message = run_script(LOAD, OSTREL_VERSION=word)
    if found is None:
        assert message == "1.20"
    else:
        path = os.path.join(LIBRARY_DIR, "libOstrel.so.1")
        assert message == (
            f"the adapter library {path} has version {found}, major version 1 is needed; "
            f"searched:\n  KTR7_LIBRARY_DIR ({LIBRARY_DIR}): libOstrel.so.1 found"
        )
