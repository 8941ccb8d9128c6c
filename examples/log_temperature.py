#!/usr/bin/env python3
"""Logs a KTR-7's temperature and supply voltages as CSV, once a second, until Ctrl+C.

    python3 examples/log_temperature.py [--slot SLOT] [--output FILE]

Each row holds the local time (ISO 8601 with the UTC offset), the 5 V and the 3 V supply in volts
and the temperature in kelvin; a reading the device does not have is an empty field. Rows go to
standard output, or are appended to FILE (with the header when the file is new), and are flushed
one by one, so that the log can be followed as it grows. Ctrl+C ends the program with status 0;
a failure of the device or the adapter ends it with its error line on standard error and status 1.

Needs the package ktr7 (``cmake --install``, or ``pip install ./python``; from the source tree:
``PYTHONPATH=python KTR7_LIBRARY_DIR=build/lib python3 examples/log_temperature.py``).
"""

import argparse
import csv
import dataclasses
import datetime
import os
import sys
import time
from typing import List, Optional, TextIO

import ktr7

HEADER = ["time", "supply_5v_V", "supply_3v_V", "temperature_K"]
PERIOD = 1.0  # seconds between rows


def log(device: ktr7.Device, output: TextIO, write_header: bool) -> None:
    """Writes a row every PERIOD seconds, until interrupted."""
    writer = csv.writer(output, lineterminator="\n")
    if write_header:
        writer.writerow(HEADER)
    due = time.monotonic()
    while True:
        now = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
        readings = dataclasses.astuple(device.housekeeping())  # in the order of HEADER
        writer.writerow([now] + ["" if value is None else str(value) for value in readings])
        output.flush()
        # Rows stay on a one-second grid, however long the readings took.
        due += PERIOD
        time.sleep(max(0.0, due - time.monotonic()))


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--slot", type=int, default=0, help="QMB slot of the KTR-7 (default 0)")
    parser.add_argument("--output", help="CSV file to append to (default: standard output)")
    options = parser.parse_args(arguments)
    try:
        with ktr7.open() as bus:
            device = bus.device(slot=options.slot)
            if options.output is None:
                log(device, sys.stdout, write_header=True)
            else:
                new = not os.path.exists(options.output) or os.path.getsize(options.output) == 0
                with open(options.output, "a", newline="") as output:
                    log(device, output, write_header=new)
    except KeyboardInterrupt:
        return 0
    except (ktr7.Error, ValueError) as error:
        print(f"log_temperature: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
