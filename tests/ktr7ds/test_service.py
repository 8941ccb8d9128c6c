"""KTR7DS as a service manager runs it: SIGTERM, the signal systemd and Tango's tools stop a
server with, ends it cleanly and soon, also while a client holds a connection to it. The unit
(tango/ktr7ds@.service) gives the server 10 s before it kills; the server is meant to be gone
well before that."""

import os
import signal
import socket
import subprocess
import tempfile
import time

import pytest
import tango

SERVER = os.environ.get("KTR7DS", "")
READY = "Ready to accept request"
START_TIMEOUT_S = 30  # the sanitizer build starts slowly
STOP_LIMIT_S = 3.0


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start(port, log):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("OSTREL_") and k != "TANGO_HOST"}
    return subprocess.Popen(
        [SERVER, "service", "-nodb", "-dlist", "test/ktr7/service",
         "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % port],
        env=env, stdout=log, stderr=subprocess.STDOUT)


def output(log):
    log.seek(0)
    return log.read()


def wait_until_ready(process, log):
    deadline = time.monotonic() + START_TIMEOUT_S
    while READY not in output(log):
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            pytest.fail("KTR7DS did not start:\n" + output(log))
        time.sleep(0.05)


@pytest.mark.parametrize("with_client", [False, True], ids=["idle", "client connected"])
def test_sigterm_ends_the_server_cleanly_and_soon(with_client):
    port = free_port()
    with tempfile.TemporaryFile(mode="w+") as log:
        process = start(port, log)
        wait_until_ready(process, log)
        if with_client:
            proxy = tango.DeviceProxy(
                "tango://127.0.0.1:%d/test/ktr7/service#dbase=no" % port)
            assert proxy.read_attribute("Uptime").value > 0
        began = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(STOP_LIMIT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            pytest.fail("KTR7DS still ran %.0f s after SIGTERM:\n%s"
                        % (STOP_LIMIT_S, output(log)))
        took = time.monotonic() - began
        assert status == 0, "KTR7DS ended with status %d after %.1f s:\n%s" % (
            status, took, output(log))
