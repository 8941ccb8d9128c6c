"""examples/log_temperature.py: CSV rows once a second until Ctrl+C, an error line when the
device is missing."""

import signal
import subprocess
import sys

from conftest import PACKAGE_ROOT, SOURCE_DIR, environment

EXAMPLE = str(SOURCE_DIR / "examples" / "log_temperature.py")


def start(*arguments: str, **variables: str) -> subprocess.Popen:
    return subprocess.Popen(
        [sys.executable, EXAMPLE, *arguments],
        env=environment(PYTHONPATH=str(PACKAGE_ROOT), **variables),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        # Ctrl+C reaches the example even when the test runner was started ignoring it.
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )


def test_rows_until_ctrl_c():
    example = start(OSTREL_SIM_MISSING="3V")
    try:
        header, row = example.stdout.readline(), example.stdout.readline()
        example.send_signal(signal.SIGINT)
        rest, errors = example.communicate(timeout=30)
    finally:
        example.kill()
    assert header == "time,supply_5v_V,supply_3v_V,temperature_K\n"
    assert row.split(",")[1:] == ["5.012", "", "298.15\n"]  # the missing 3 V reading is empty
    assert (example.returncode, errors) == (0, "")
    assert all(line.endswith(",5.012,,298.15") for line in rest.splitlines())


def test_no_device_gives_an_error_line():
    example = start("--slot", "7")
    output, errors = example.communicate(timeout=30)
    assert (example.returncode, output) == (1, "")
    assert errors == "log_temperature: No KTR-7 answers at QMB slot 7\n"
