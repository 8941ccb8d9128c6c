"""Four client processes read and write one KTR-7 through KTR7DS at once for ten seconds. The
simulated adapter refuses a receive that does not follow its own send, so an exchange that
interleaved with another would fail; none may.

Tango runs the requests of one device one at a time; the server has two devices for the one
KTR-7 (without a database both are at slot 0), two clients each, so that requests also run in
two of the server's threads at once, as they do for devices at several slots."""

import json
import os
import subprocess
import sys

import tango

DEVICES = ["lab/ktr7/0", "lab/ktr7/1"]
# Each client toggles a flag of its own, and reaches one of the devices.
CLIENTS = [("DecoderXPlain", DEVICES[0]), ("DecoderXSwapped", DEVICES[1]),
           ("DecoderYPlain", DEVICES[0]), ("DecoderYSwapped", DEVICES[1])]
SECONDS = 10
CLIENT = os.path.join(os.path.dirname(__file__), "load_client.py")


def test_four_client_processes_never_interleave(start_server):
    server = start_server(DEVICES)
    clients = [subprocess.Popen([sys.executable, CLIENT, server.address(device), str(SECONDS),
                                 flag], stdout=subprocess.PIPE, text=True)
               for flag, device in CLIENTS]
    results = []
    for client in clients:
        out, _ = client.communicate(timeout=SECONDS + 60)
        assert client.returncode == 0
        results.append(json.loads(out))
    for (flag, _), result in zip(CLIENTS, results):
        assert result["failures"] == [], flag
        assert result["calls"] > 0, flag
    for device in DEVICES:
        assert server.proxy(device).state() == tango.DevState.ON
