"""The operator's panel (ktr7_panel), headless with pytest-qt, against both ways to a device: slot 0
of this process's simulated adapter, and KTR7DS over Tango without a database (the panel polls).
Whatever the device's adapter needs beyond the default (live readings, faults, a hot device) the
test's adapter marker gives it. pytest-qt fails a test when an exception reaches Qt's event loop.
"""

import csv
import datetime
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import PACKAGE_ROOT, SOURCE_DIR, environment, runs_elsewhere

pytest.importorskip("PyQt5.QtWidgets", reason="the panel needs PyQt5 (Debian: python3-pyqt5)")
pytest.importorskip("pyqtgraph", reason="the panel needs pyqtgraph (Debian: python3-pyqtgraph)")
pytest.importorskip("pytestqt", reason="the tests need pytest-qt (Debian: python3-pytestqt)")

from PyQt5.QtCore import Qt  # noqa: E402
from PyQt5.QtWidgets import (  # noqa: E402
    QAbstractButton,
    QFileDialog,
    QGroupBox,
    QLabel,
    QMessageBox,
    QPushButton,
    QTabWidget,
)

from ktr7_panel._connection import SETTINGS  # noqa: E402
from ktr7_panel._targets import Target, parse_target  # noqa: E402
from ktr7_panel._window import Window  # noqa: E402

INTERVAL_S = 0.05  # between two refreshes
TIMEOUT_MS = 10000
LINE = "Error at KTR_7_GetLaserIntensity: Bus jammed, I/O Error Message: SDA held low"
HOT_DEVICE = str(Path(__file__).with_name("hot_device.json"))


@pytest.fixture
def panel(qtbot, transport, request):
    """A fresh panel with one tab: slot 0 of this process's adapter, or the test's server."""
    if runs_elsewhere(request.node):
        yield None  # the test runs in a fresh interpreter, with a panel of its own there
        return
    if transport == "tango":
        target = parse_target(request.getfixturevalue("server").address)
    else:
        request.getfixturevalue("local_trace")  # the adapter's variables, before it loads
        target = parse_target("0")
    window = Window([target], interval_s=INTERVAL_S)
    qtbot.addWidget(window)
    window.show()
    yield window
    window.stop()


def ready(qtbot, panel, state="ON"):
    """The panel's tab once the device has answered."""
    tab = panel.tab(0)
    qtbot.waitUntil(lambda: tab.state == state, timeout=TIMEOUT_MS)
    return tab


def setting_of(device, name):
    """A setting read back through the package, by its quantity's name."""
    (setting,) = [s for s in SETTINGS if s.quantity.name == name]
    return getattr(getattr(device, setting.part), setting.attribute)


def writes(trace):
    """The write transactions among the adapter's calls since the trace's mark: a setting sent
    (the panel's reads go on meanwhile)."""
    return [line for line in trace.new_lines() if re.match(r"Ostrel_Send\(.*, 1\) = ", line)]


def test_the_panel_shows_the_simulators_readings_settings_and_state(
    qtbot, panel, device, transport
):
    tab = ready(qtbot, panel)
    shown = {name: reading.text() for name, reading in tab.readings.items()}
    assert shown == {
        **shown,
        "supply.5v": "5.012 V",
        "supply.3v": "3.301 V",
        "temperature": "298.15 K",
        "clock.cpu": "48000000 Hz",
        "clock.peripheral": "24000000 Hz",
        "clock.adc": "12000000 Hz",
        "clock.dac": "1000000 Hz",
        "clock.memory": "96000000 Hz",
        "product.id": "KTR-7 laser and PSD decoder module (simulated)",
        "product.number": "7000123",
        "firmware.version": "2.03",
        "firmware.date": "2015-08-17",
    }
    assert re.fullmatch(r"\d+\.\d{3} s", shown["uptime"])
    for name, field in tab.fields.items():
        decimals = field.setting.quantity.decimals
        assert field.text() == f"{setting_of(device, name):.{decimals}f}"
    for name, box in tab.flags.items():
        assert box.isChecked() == setting_of(device, name)
    assert tab.status.text() == {
        "library": "The device answers at QMB slot 0.",
        "tango": "The device is in ON state.",
    }[transport]
    address = re.sub(r"^tango://|#dbase=no$", "", tab.target.name or "")
    title = {"library": "Slot 0", "tango": address}[transport]
    assert (panel.windowTitle(), panel.tabs.tabText(0)) == ("KTR-7 panel", title)


@pytest.mark.adapter(OSTREL_SIM_LIVE="1")
def test_the_readings_and_the_trends_follow_a_live_simulator(qtbot, panel):
    tab = ready(qtbot, panel)
    temperatures = set()

    def moved():
        temperatures.add(tab.readings["temperature"].text())
        return len(temperatures) >= 3 and len(tab.trend.shown()) >= 10

    qtbot.waitUntil(moved, timeout=TIMEOUT_MS)
    when, latest = tab.trend.shown()[-1]
    assert tab.readings["temperature"].text() == f"{latest['temperature']:.2f} K"
    # The simulator's noise around its nominal values, read to the millivolt (the edge of the
    # noise, 5.016, comes back as a float a hair above it).
    assert all(abs(readings["supply.5v"] - 5.012) <= 0.0045 for _, readings in tab.trend.shown())
    assert abs(when - time.time()) < 5


# The setting, what is typed, how it is applied, what the device holds then
APPLIED = [
    ("laser.intensity", "55.5", "Enter", 55.5),
    ("laser.duty-cycle", " 12.3 ", "Apply", 12.3),
    ("laser.phase", "-90", "Enter", -90),
    ("detector.amplification", "1e2", "Apply", 100.0),
]


def test_a_setting_typed_and_applied_reaches_the_device(qtbot, panel, device):
    tab = ready(qtbot, panel)
    for name, typed, how, expected in APPLIED:
        field = tab.fields[name]
        field.selectAll()
        qtbot.keyClicks(field, typed)
        if how == "Enter":
            qtbot.keyClick(field, Qt.Key_Return)
        else:
            tab.findChild(QPushButton, "apply-" + name).click()
        qtbot.waitUntil(lambda: setting_of(device, name) == expected, timeout=TIMEOUT_MS)
        assert not field.editing and tab.message.text() == ""
    for flag in ("decoder.y.swapped", "decoder.x.plain"):
        for value in (True, False):
            tab.flags[flag].click()
            qtbot.waitUntil(lambda: setting_of(device, flag) is value, timeout=TIMEOUT_MS)


# The setting, what is typed, the package's text of the refusal
REFUSED = [
    ("laser.intensity", "150", "laser.intensity must lie from 1 to 100 %, not 150.0"),
    ("laser.intensity", "0.5", "laser.intensity must lie from 1 to 100 %, not 0.5"),
    ("laser.duty-cycle", "99.5", "laser.duty_cycle must lie from 1 to 99 %, not 99.5"),
    ("laser.duty-cycle", "abc", "laser.duty_cycle: 'abc' is not a number"),
    ("laser.phase", "90.5", "laser.phase is a whole number of degrees, not 90.5"),
    ("laser.phase", "-181", "laser.phase must lie from -180 to 180 deg, not -181"),
    ("detector.amplification", "nan", "detector.amplification must lie from 1 to 100, not nan"),
]


def test_an_entry_outside_the_table_is_refused_and_nothing_is_sent(
    qtbot, panel, device, trace
):
    tab = ready(qtbot, panel)
    for name, typed, refusal in REFUSED:
        field = tab.fields[name]
        before = setting_of(device, name)
        trace.mark()
        field.selectAll()
        qtbot.keyClicks(field, typed)
        qtbot.keyClick(field, Qt.Key_Return)
        assert tab.message.text() == f"Not sent: {refusal}"
        tab.findChild(QPushButton, "apply-" + name).click()
        qtbot.wait(round(5 * INTERVAL_S * 1000))  # refreshes meanwhile keep the edit
        assert (field.text(), field.editing) == (typed, True)
        assert writes(trace) == [] and setting_of(device, name) == before
        qtbot.keyClick(field, Qt.Key_Escape)  # the device's value again
        assert not field.editing
        assert field.text() == f"{before:.{field.setting.quantity.decimals}f}"


def test_the_laser_goes_on_only_when_the_operator_confirms(
    qtbot, panel, device, trace, monkeypatch
):
    tab = ready(qtbot, panel)
    box = tab.flags["laser.state"]
    assert not box.isChecked() and device.laser.enabled is False
    questions = []

    def answer(reply):
        def question(parent, title, text, *buttons):
            questions.append(text)
            return reply

        monkeypatch.setattr(QMessageBox, "question", question)

    answer(QMessageBox.No)
    trace.mark()
    box.click()
    assert questions == [f"Switch the laser of {tab.target.title} on?"]
    assert not box.isChecked()
    qtbot.wait(round(5 * INTERVAL_S * 1000))
    assert writes(trace) == [] and device.laser.enabled is False

    answer(QMessageBox.Yes)
    box.click()
    qtbot.waitUntil(lambda: device.laser.enabled is True, timeout=TIMEOUT_MS)
    box.click()  # off: no question
    qtbot.waitUntil(lambda: device.laser.enabled is False, timeout=TIMEOUT_MS)
    assert len(questions) == 2


def test_controls_follow_settings_changed_elsewhere_but_keep_an_edit(qtbot, panel, device):
    tab = ready(qtbot, panel)
    duty_cycle, intensity = tab.fields["laser.duty-cycle"], tab.fields["laser.intensity"]
    device.laser.duty_cycle = 33.3
    qtbot.waitUntil(lambda: duty_cycle.text() == "33.3", timeout=TIMEOUT_MS)

    intensity.selectAll()
    qtbot.keyClicks(intensity, "7")  # an edit begun, not applied
    device.laser.intensity = 44.4
    device.decoder.x_swapped = True  # read after the intensity in every refresh
    qtbot.waitUntil(lambda: tab.flags["decoder.x.swapped"].isChecked(), timeout=TIMEOUT_MS)
    assert (intensity.text(), intensity.editing) == ("7", True)
    qtbot.keyClick(intensity, Qt.Key_Escape)
    assert intensity.text() == "44.4"
    device.decoder.x_swapped = False


# The third laser-intensity read (code 0x0F) fails: the panel's third refresh.
@pytest.mark.adapter(
    OSTREL_FAULT="receive:0x0F@3",
    OSTREL_FAULT_MESSAGE="Bus jammed",
    OSTREL_FAULT_IO_MESSAGE="SDA held low",
)
def test_a_failed_call_shows_fault_with_the_error_line_and_the_panel_recovers(qtbot, panel):
    tab = panel.tab(0)
    states = []
    tab.state_changed.connect(lambda state, status: states.append((state, status)))
    qtbot.waitUntil(lambda: len(states) >= 3, timeout=TIMEOUT_MS)
    assert [state for state, _ in states] == ["ON", "FAULT", "ON"]
    assert states[1][1] == LINE
    assert tab.status.text() != LINE and tab.last_error.text().endswith("  " + LINE)


@pytest.mark.adapter(OSTREL_SIM_CONFIG=HOT_DEVICE)
def test_a_reading_outside_its_alarm_limits_gives_alarm(qtbot, panel, transport):
    tab = ready(qtbot, panel, state="ALARM")
    if transport == "library":
        expected = (
            "Device temperature 340.00 K lies outside its alarm limits 273.15 K to 333.15 K"
        )
        assert tab.status.text() == expected
    else:
        assert "Temperature" in tab.status.text()  # Tango's text
    assert tab.readings["temperature"].styleSheet() != tab.readings["supply.5v"].styleSheet()


def test_the_trends_pause_and_export_what_they_show(qtbot, panel, tmp_path, monkeypatch):
    tab = ready(qtbot, panel)
    trend = tab.trend
    qtbot.waitUntil(lambda: len(trend.shown()) >= 3, timeout=TIMEOUT_MS)
    trend.pause.click()
    shown = trend.shown()
    qtbot.waitUntil(lambda: len(trend._samples) > len(shown) + 2, timeout=TIMEOUT_MS)
    assert trend.shown() == shown
    times, _ = trend._curves["temperature"].getData()
    assert list(times) == [when for when, _ in shown]

    path = tmp_path / "trend.csv"
    monkeypatch.setattr(QFileDialog, "getSaveFileName", lambda *_: (str(path), ""))
    trend.export.click()
    with open(path, newline="") as exported:
        rows = list(csv.reader(exported))
    assert rows[0] == ["time", "supply_5v_V", "supply_3v_V", "temperature_K"]
    assert [row[1:] for row in rows[1:]] == [["5.012", "3.301", "298.15"]] * len(shown)
    stamps = [datetime.datetime.fromisoformat(row[0]).timestamp() for row in rows[1:]]
    assert stamps == pytest.approx([when for when, _ in shown], abs=0.001)
    assert trend.note.text() == f"{len(shown)} samples exported to {path}"

    trend.pause.click()
    qtbot.waitUntil(lambda: len(trend.shown()) > len(shown), timeout=TIMEOUT_MS)


def documented_labels():
    """The texts docs/panel.md names in bold in its table of what the panel shows."""
    text = (SOURCE_DIR / "docs" / "panel.md").read_text()
    section = text.split("## What the panel shows", 1)[1].split("\n## ", 1)[0]
    table = [line for line in section.splitlines() if line.startswith("|")]
    return re.findall(r"\*\*(.+?)\*\*", "\n".join(table))


def test_the_widgets_and_labels_the_docs_name_are_there(qtbot, panel):
    """So that docs/panel.md and its screenshots stay true to the panel."""
    texts = {label.text() for label in panel.findChildren(QLabel)}
    texts |= {button.text() for button in panel.findChildren(QAbstractButton)}
    texts |= {group.title() for group in panel.findChildren(QGroupBox)}
    tabs = panel.findChild(QTabWidget)
    texts |= {tabs.tabText(index) for index in range(tabs.count())}
    named = documented_labels()
    assert len(named) > 20 and [name for name in named if name not in texts] == []


# A command-line argument and the device it names
TARGETS = [
    ("0", Target(0, None), "Slot 0", False),
    ("255", Target(255, None), "Slot 255", False),
    ("lab/ktr7/5", Target(None, "lab/ktr7/5"), "lab/ktr7/5", True),
    (
        "tango://127.0.0.1:45450/lab/ktr7/0#dbase=no",
        Target(None, "tango://127.0.0.1:45450/lab/ktr7/0#dbase=no"),
        "127.0.0.1:45450/lab/ktr7/0",
        False,
    ),
]


@pytest.mark.parametrize("argument, target, title, events", TARGETS)
def test_a_device_named_on_the_command_line(argument, target, title, events):
    assert parse_target(argument) == target
    assert (target.title, target.events) == (title, events)


@pytest.mark.parametrize(
    "argument, error",
    [
        ("256", "slot 256 is not a QMB slot (0 to 255)"),
        ("-1", "'-1' is neither a QMB slot (0 to 255) nor a Tango device name"),
        ("five", "'five' is neither a QMB slot (0 to 255) nor a Tango device name"),
    ],
)
def test_an_argument_that_names_no_device_is_refused(argument, error):
    done = subprocess.run(
        [sys.executable, "-m", "ktr7_panel", argument],
        env=environment(PYTHONPATH=str(PACKAGE_ROOT)),
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert (done.returncode, done.stdout) == (2, "")
    assert done.stderr.endswith(f"ktr7-panel: error: argument DEVICE: {error}\n")


def test_the_panel_ends_on_sigterm_with_status_0(tmp_path):
    trace = tmp_path / "trace"
    runtime = tmp_path / "runtime"  # Qt's, which it would otherwise complain about
    runtime.mkdir(mode=0o700)
    panel = subprocess.Popen(
        [sys.executable, "-m", "ktr7_panel", "--interval", "0.1"],
        env=environment(
            PYTHONPATH=str(PACKAGE_ROOT), OSTREL_TRACE=str(trace), XDG_RUNTIME_DIR=str(runtime)
        ),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        deadline = time.monotonic() + 30
        # Refreshing: its event loop runs, with its signal handlers.
        while "Ostrel_Send" not in (trace.read_text() if trace.exists() else ""):
            assert panel.poll() is None and time.monotonic() < deadline
            time.sleep(0.1)
        panel.send_signal(signal.SIGTERM)
        output, errors = panel.communicate(timeout=30)
    finally:
        panel.kill()
    # Qt's offscreen platform says what it cannot do; nothing else is printed.
    errors = [line for line in errors.splitlines() if "propagateSizeHints" not in line]
    assert (panel.returncode, output, errors) == (0, "", [])
