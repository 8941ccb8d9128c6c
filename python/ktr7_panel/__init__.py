"""ktr7-panel, the KTR-7 operator's panel: a window with a tab per device, showing its state with
the state's text, its readings with their units, its identification, its settings (which it sets)
and trend plots of the temperature and the supply voltages.

    ktr7-panel [--interval SECONDS] [--minutes MINUTES] [DEVICE ...]

A DEVICE is a QMB slot of the adapter on this PC (0 to 255; the simulated backplane unless
OSTREL_BUS says otherwise), a device of the device server KTR7DS by its name in the Tango
database that TANGO_HOST names (lab/ktr7/0), or at its server's address without a database
(tango://HOST:PORT/lab/ktr7/0#dbase=no). Without any, slot 0 of the local adapter.

Everything goes through the package ktr7's Device API, locally or over Tango; Qt (PyQt5) and
pyqtgraph draw it. The panel ends with its window, Ctrl+C or SIGTERM, with status 0.
"""

import argparse
import signal
import socket
import sys
import traceback
from typing import List, Optional

from ._targets import Target, parse_target

__all__ = ["main"]


def _target(text: str) -> Target:
    try:
        return parse_target(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def _positive(text: str) -> float:
    try:
        number = float(text)
    except ValueError:
        number = float("nan")
    if not number > 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive number")
    return number


def _options(arguments: Optional[List[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="ktr7-panel", description=__doc__.split("\n\n")[0].replace("\n", " ")
    )
    parser.add_argument(
        "devices",
        nargs="*",
        type=_target,
        metavar="DEVICE",
        help="a QMB slot of the local adapter (0 to 255), a Tango device name (lab/ktr7/0) or "
        "tango://HOST:PORT/lab/ktr7/0#dbase=no; default: slot 0",
    )
    parser.add_argument(
        "--interval", type=_positive, default=1.0, metavar="SECONDS",
        help="time between two refreshes of a device (default 1)",
    )
    parser.add_argument(
        "--minutes", type=_positive, default=10.0, metavar="MINUTES",
        help="time the trend plots span (default 10)",
    )
    return parser.parse_args(arguments)


def _quit_on_signals(app: "object") -> None:
    """Ctrl+C and SIGTERM end the panel as its window's closing does. Python runs its signal
    handlers only when it runs: the signal's byte on a socket wakes Qt's loop, which calls into
    Python."""
    from PyQt5.QtCore import QSocketNotifier

    reader, writer = socket.socketpair()
    reader.setblocking(False)
    writer.setblocking(False)
    signal.set_wakeup_fd(writer.fileno())
    notifier = QSocketNotifier(reader.fileno(), QSocketNotifier.Read, app)  # type: ignore
    notifier.activated.connect(lambda: reader.recv(64))
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: app.quit())  # type: ignore[attr-defined]
    app._signal_sockets = (reader, writer)  # type: ignore[attr-defined]  # kept open


def _report(kind: type, value: BaseException, trace: object) -> None:
    """An error of the panel's own (never a device's, which the panel shows): printed, and the
    panel goes on instead of PyQt's ending the process."""
    traceback.print_exception(kind, value, trace)  # type: ignore[arg-type]


def main(arguments: Optional[List[str]] = None) -> int:
    options = _options(arguments)
    from PyQt5.QtWidgets import QApplication

    from ._window import Window

    sys.excepthook = _report
    app = QApplication(sys.argv[:1])
    app.setApplicationName("ktr7-panel")
    window = Window(options.devices or [Target(0, None)], options.interval, options.minutes)
    app.aboutToQuit.connect(window.stop)
    _quit_on_signals(app)
    window.show()
    return app.exec_()
