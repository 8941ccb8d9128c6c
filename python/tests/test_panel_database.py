"""The operator's panel against KTR7DS as a site runs it: registered in a Tango database (a
database of the test's own, tests/ktr7ds/tango_db.py), where the panel takes the server's change
events instead of reading, with a live simulator behind the server so that the readings move."""

import re
import sys

import pytest

from conftest import KTR7DS, SOURCE_DIR

pytest.importorskip("PyQt5.QtWidgets", reason="the panel needs PyQt5 (Debian: python3-pyqt5)")
pytest.importorskip("pyqtgraph", reason="the panel needs pyqtgraph (Debian: python3-pyqtgraph)")
pytest.importorskip("pytestqt", reason="the tests need pytest-qt (Debian: python3-pytestqt)")
pytest.importorskip("tango", reason="the panel's Tango side needs python3-tango")

sys.path.insert(0, str(SOURCE_DIR / "tests" / "ktr7ds"))
import tango_db  # noqa: E402

from ktr7_panel._targets import parse_target  # noqa: E402
from ktr7_panel._window import Window  # noqa: E402

DEVICE = "lab/ktr7/panel"
TIMEOUT_MS = 15000


@pytest.fixture(scope="module")
def registered_server(tmp_path_factory):
    """KTR7DS/panel with one device, in a database of its own, on a live simulator."""
    reason = tango_db.missing()
    if reason:
        pytest.skip(reason)
    folder = tmp_path_factory.mktemp("tango")
    with tango_db.TangoDatabase(folder) as database:
        database.register("panel", {DEVICE: {}})
        server = tango_db.Ktr7ds(KTR7DS, folder, "panel", [DEVICE], database=database,
                                 adapter={"OSTREL_SIM_LIVE": "1"})
        yield database, server
        status = server.stop()
        assert status == 0, "KTR7DS ended with status %d:\n%s" % (status, server.output())


def test_the_panel_takes_events_from_a_server_in_a_database(qtbot, registered_server):
    database, _ = registered_server
    target = parse_target(database.address(DEVICE))
    assert target.events
    window = Window([target], interval_s=0.2)
    qtbot.addWidget(window)
    window.show()
    try:
        tab = window.tab(0)
        qtbot.waitUntil(lambda: tab.state == "ON", timeout=TIMEOUT_MS)
        assert tab.connection.events, "the panel reads instead of subscribing"
        # With events the refresh leaves the uptime and the housekeeping out: what moves, the
        # events move.
        uptimes = set()

        def uptime_moved_twice():
            uptimes.add(tab.readings["uptime"].text())
            return len(uptimes) >= 3

        qtbot.waitUntil(uptime_moved_twice, timeout=TIMEOUT_MS)
        assert all(re.fullmatch(r"\d+\.\d{3} s", text) for text in uptimes - {""})
        assert re.fullmatch(r"\d+\.\d{2} K", tab.readings["temperature"].text())
        assert tab.status.text() == "The device is in ON state."
    finally:
        window.stop()
