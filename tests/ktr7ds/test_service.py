"""KTR7DS as a service manager runs it: SIGTERM, the signal systemd and Tango's tools stop a
server with, ends it cleanly and soon, also while a client holds a connection to it. The unit
(tango/ktr7ds@.service) gives the server 10 s before it kills; the server is meant to be gone
well before that."""

import os

import pytest

from tango_db import Ktr7ds

SERVER = os.environ.get("KTR7DS", "")
STOP_LIMIT_S = 3.0


@pytest.mark.parametrize("with_client", [False, True], ids=["idle", "client connected"])
def test_sigterm_ends_the_server_cleanly_and_soon(with_client, tmp_path):
    server = Ktr7ds(SERVER, tmp_path, "service", ["test/ktr7/service"])
    if with_client:
        assert server.proxy().read_attribute("Uptime").value > 0
    status = server.stop()
    assert status == 0, "KTR7DS ended with status %d:\n%s" % (status, server.output())
    assert server.stop_seconds <= STOP_LIMIT_S, "KTR7DS took %.1f s after SIGTERM:\n%s" % (
        server.stop_seconds, server.output())
