"""Starts KTR7DS on a loopback port against the simulated adapter and reaches its devices with
Tango's Python client. Every address used is 127.0.0.1: the server's CORBA endpoint is given on
its command line, and Tango puts its event channel on the endpoint's address too."""

import os
import socket
import subprocess
import tempfile
import time

import pytest
import tango

SERVER = os.environ.get("KTR7DS", "")
INSTANCE = "lab"
START_TIMEOUT_S = 30  # the sanitizer build starts slowly
STOP_TIMEOUT_S = 20


def free_port():
    """A TCP port on the loopback address that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def server_environment(adapter):
    """The environment without the caller's adapter and Tango settings, plus adapter."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("OSTREL_") and k != "TANGO_HOST"}
    env.update(adapter)
    return env


class Server:
    """One KTR7DS process: -nodb with one device, or -file= with the devices the file lists."""

    def __init__(self, devices, adapter=None, database_file=None):
        self.devices = devices
        self.port = free_port()
        args = [SERVER, INSTANCE]
        if database_file:
            args.append("-file=" + database_file)
        else:
            args += ["-nodb", "-dlist", ",".join(devices)]
        args += ["-ORBendPoint", "giop:tcp:127.0.0.1:%d" % self.port]
        self.log = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(args, env=server_environment(adapter or {}),
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self._wait_until_listening()

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def _wait_until_listening(self):
        deadline = time.monotonic() + START_TIMEOUT_S
        proxy = self.proxy(self.devices[0])
        while True:
            if self.process.poll() is not None:
                pytest.fail("KTR7DS ended at start with status %d:\n%s"
                            % (self.process.returncode, self.output()))
            try:
                proxy.ping()
                return
            except tango.DevFailed:
                if time.monotonic() > deadline:
                    self.stop()
                    pytest.fail("KTR7DS did not answer within %d s:\n%s"
                                % (START_TIMEOUT_S, self.output()))
                time.sleep(0.1)

    def address(self, device):
        return "tango://127.0.0.1:%d/%s#dbase=no" % (self.port, device)

    def proxy(self, device=None):
        return tango.DeviceProxy(self.address(device or self.devices[0]))

    def stop(self):
        """Ends the server as Tango servers are ended (SIGTERM); returns its exit status."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


@pytest.fixture(scope="module")
def start_server():
    """start_server(devices, adapter=..., database_file=...) -> Server; each is stopped at the
    end of the module, and must end cleanly (a crash or a sanitizer's report fails the test)."""
    servers = []

    def start(devices, **options):
        server = Server(devices, **options)
        servers.append(server)
        return server

    yield start
    for server in servers:
        status = server.stop()
        assert status == 0, "KTR7DS ended with status %d:\n%s" % (status, server.output())


def wait_for(predicate, timeout_s, what):
    """Polls predicate until it holds; fails naming what did not happen."""
    deadline = time.monotonic() + timeout_s
    while not predicate():
        if time.monotonic() > deadline:
            pytest.fail("%s did not happen within %g s" % (what, timeout_s))
        time.sleep(0.05)
