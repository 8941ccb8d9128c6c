"""Starts KTR7DS against the simulated adapter and reaches its devices with Tango's Python client:
registered in a Tango database of the test process's own (tango_db.TangoDatabase, started once per
process) and started as a site starts it, or, for one-device trials, without a database (-nodb)
or with a file database (-file=) on a loopback port."""

import itertools
import os
import time

import pytest
import tango

import tango_db

SERVER = os.environ.get("KTR7DS", "")
ROUTES = ("database", "file", "none")


@pytest.fixture(scope="session")
def tango_database(tmp_path_factory):
    """The test process's Tango database, stopped at its end."""
    reason = tango_db.missing()
    if reason:
        pytest.skip(reason)
    database = tango_db.TangoDatabase(tmp_path_factory.mktemp("tango-db"))
    yield database
    database.stop()


_instances = itertools.count(1)


def file_database(path, instance, devices):
    """A file database with the devices of KTR7DS/instance and their properties."""
    path.write_text(
        "KTR7DS/%s/DEVICE/KTR7: %s\n" % (instance, ", ".join('"%s"' % name for name in devices))
        + "".join("%s->%s: %s\n" % (device, name, value)
                  for device, properties in devices.items() for name, value in properties.items()))
    return path


@pytest.fixture(scope="module")
def start_server(request, tmp_path_factory):
    """start_server(devices, adapter={...}, route="database", instance=None, endpoint=None) ->
    tango_db.Ktr7ds. devices: the device names, or a dict of each device's properties. route:
    "database" (registered in the test process's Tango database), "file" or "none". Giving the
    instance of a server started before starts it again, as registered then. Every server is
    stopped at the end of the module, and must end cleanly (a crash or a sanitizer's report fails
    the test)."""
    folder = tmp_path_factory.mktemp("ktr7ds")
    servers = []
    known = {}

    def start(devices, adapter=None, route="database", instance=None, endpoint=None):
        assert route in ROUTES
        if not isinstance(devices, dict):
            devices = {name: {} for name in devices}
        options = {}
        if instance is None:
            instance = "test%d" % next(_instances)
            if route == "database":
                database = request.getfixturevalue("tango_database")
                database.register(instance, devices)
            elif route == "file":
                options["database_file"] = file_database(folder / (instance + ".db"), instance,
                                                         devices)
            known[instance] = options
        options = known[instance]
        if route == "database":
            options = {**options, "database": request.getfixturevalue("tango_database")}
        server = tango_db.Ktr7ds(SERVER, folder, instance, list(devices), adapter=adapter or {},
                                 endpoint=endpoint, **options)
        server.instance = instance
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


def failure_of(call):
    """The first error of the DevFailed that call raises."""
    with pytest.raises(tango.DevFailed) as failure:
        call()
    return failure.value.args[0]
