"""KTR7DS without a database (-nodb), the one-device trial: attribute properties stay as they are,
and Tango 9.3's limit that a client's event subscriptions end after about 12 s (the reason the
database route is the one for clients that subscribe), shown by a client in a child process, whose
crash cannot end the test run."""

import json
import os
import subprocess
import sys

import pytest
import tango

CLIENT = os.path.join(os.path.dirname(__file__), "event_client.py")
DEVICE = "lab/ktr7/0"


@pytest.fixture(scope="module")
def server(start_server):
    return start_server([DEVICE], route="none")


def test_attribute_properties_are_kept_without_a_database(server):
    device = server.proxy()
    config = device.get_attribute_config("LaserIntensity")
    config.max_value = "1000"
    with pytest.raises(tango.DevFailed) as failure:
        device.set_attribute_config(config)
    assert failure.value.args[0].reason == "KTR7_NoDatabase"
    assert device.get_attribute_config("LaserIntensity").max_value == "100.0"
    assert device.state() == tango.DevState.ON


def test_events_stop_after_about_12_s_without_a_database(server):
    client = subprocess.run([sys.executable, CLIENT, server.address(), "Uptime", "40",
                             "stop-at-error"], stdout=subprocess.PIPE, text=True, timeout=120)
    events = [json.loads(line) for line in client.stdout.splitlines()]
    errors = [event for event in events if "error" in event]
    assert errors, "no error event in 40 s: the limit is gone, see docs/tango-server.md"
    assert errors[0]["error"] == "API_EventTimeout"
    assert 8 <= errors[0]["t"] <= 30, errors[0]
    # Until then the events came. Without a database Tango 9.3 may deliver the first pushed
    # event twice (the database route does not: test_events.py); none comes out of order.
    change = [event["value"] for event in events if event.get("type") == "change"
              and "value" in event]
    assert len(change) >= 5
    assert all(later >= earlier for earlier, later in zip(change, change[1:])), change
    # The server goes on serving.
    assert server.proxy().state() == tango.DevState.ON
