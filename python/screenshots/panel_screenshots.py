#!/usr/bin/python3
"""Makes the panel's screenshots for docs/panel.md: the panel on the simulated adapter of this
process, and on KTR7DS over Tango without a database, side by side in one run. Both simulators
hold a KTR-7 with live readings whose laser is switched on a few seconds in, so that the trend
shows the temperature rise.

    panel_screenshots.py --library-dir build/lib --server build/bin/KTR7DS --output docs

Qt runs headless (QT_QPA_PLATFORM=offscreen unless set otherwise).
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PYTHON_FOLDER = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(PYTHON_FOLDER))

# The simulated backplane of both: slot 0's temperature follows the laser within seconds.
DESCRIPTION = {
    "seed": 7,
    "slots": [
        {
            "slot": 0,
            "live": True,
            "uptime": 5400,
            "thermal": {"rise": 15, "time_constant": 6},
            "settings": {"laser_intensity": 80.0, "laser_duty_cycle": 60.0, "laser_phase": -45},
        }
    ],
}
SIZE = (1100, 860)
INTERVAL_S = 0.25
MINUTES = 1
LASER_ON_AFTER_S = 3
GRAB_AFTER_S = 16


def server_port() -> int:
    """The docs' port, 45450, so that the tab's title is the same in every run; another when
    that one is taken."""
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", 45450))
        except OSError:
            probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_server(program: str, port: int, adapter: dict) -> subprocess.Popen:
    import tango

    env = {k: v for k, v in os.environ.items() if not k.startswith("OSTREL_") and k != "TANGO_HOST"}
    server = subprocess.Popen(
        [program, "lab", "-nodb", "-dlist", "lab/ktr7/0",
         "-ORBendPoint", f"giop:tcp:127.0.0.1:{port}"],
        env={**env, **adapter},
        stdout=subprocess.DEVNULL,
    )
    proxy = tango.DeviceProxy(f"tango://127.0.0.1:{port}/lab/ktr7/0#dbase=no")
    deadline = time.monotonic() + 30
    while True:
        try:
            proxy.ping()
            return server
        except tango.DevFailed:
            if server.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("panel_screenshots: KTR7DS did not start")
            time.sleep(0.1)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library-dir", required=True)
    parser.add_argument("--server", required=True, help="KTR7DS")
    parser.add_argument("--output", required=True, help="folder of the PNG files")
    options = parser.parse_args()
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

    folder = tempfile.mkdtemp(prefix="ktr7-screenshots-")
    description = os.path.join(folder, "backplane.json")
    with open(description, "w") as file:
        json.dump(DESCRIPTION, file)
    adapter = {"OSTREL_SIM_CONFIG": description}
    for name in [name for name in os.environ if name.startswith("OSTREL_")]:
        del os.environ[name]
    os.environ.update(adapter, KTR7_LIBRARY_DIR=options.library_dir)

    port = server_port()
    server = start_server(options.server, port, adapter)
    try:
        return shoot(f"tango://127.0.0.1:{port}/lab/ktr7/0#dbase=no", Path(options.output))
    finally:
        server.terminate()
        server.wait()


def shoot(address: str, output: Path) -> int:
    from PyQt5.QtCore import QTimer
    from PyQt5.QtWidgets import QApplication

    import ktr7
    from ktr7_panel._targets import parse_target
    from ktr7_panel._window import Window

    app = QApplication(sys.argv[:1])
    windows = {
        "panel-local.png": (Window([parse_target("0")], INTERVAL_S, MINUTES), None),
        "panel-tango.png": (Window([parse_target(address)], INTERVAL_S, MINUTES), address),
    }
    for window, _ in windows.values():
        window.resize(*SIZE)
        window.show()

    def laser_on() -> None:
        for _, name in windows.values():
            device = ktr7.tango_device(name) if name else ktr7.open().device(0)
            device.laser.enabled = True

    def grab() -> None:
        for file, (window, _) in windows.items():
            if not window.grab().save(str(output / file)):
                raise SystemExit(f"panel_screenshots: cannot write {output / file}")
            window.stop()
            print(f"panel_screenshots: {output / file}")
        app.quit()

    QTimer.singleShot(LASER_ON_AFTER_S * 1000, laser_on)
    QTimer.singleShot(GRAB_AFTER_S * 1000, grab)
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
