"""Events as a site's clients take them: KTR7DS registered in a Tango database sends change and
archive events for a minute with no error, the first of them once. Runs alone (RUN_SERIAL): a
minute of events on a busy machine would say little about the server."""

import json
import os
import subprocess
import sys

CLIENT = os.path.join(os.path.dirname(__file__), "event_client.py")
DEVICE = "lab/ktr7/0"
SECONDS = 62  # an archive event comes at least once a minute (kArchivePeriodMs)


def events_of(address, seconds, *options):
    """What event_client.py received: its lines, and its exit status."""
    client = subprocess.run([sys.executable, CLIENT, address, "Uptime", str(seconds), *options],
                            stdout=subprocess.PIPE, text=True, timeout=seconds + 60)
    return [json.loads(line) for line in client.stdout.splitlines()], client.returncode


def test_a_minute_of_change_and_archive_events_without_an_error(start_server):
    server = start_server([DEVICE], endpoint="giop:tcp:127.0.0.1:")
    events, status = events_of(server.address(), SECONDS)
    assert status == 0
    assert [event for event in events if "error" in event] == []
    change = [event["value"] for event in events if event["type"] == "change"]
    archive = [event["value"] for event in events if event["type"] == "archive"]
    # Uptime is polled every second; each change event carries a later uptime than the one
    # before: the first, at subscription, comes once.
    assert len(change) >= SECONDS - 10, change
    assert all(later > earlier for earlier, later in zip(change, change[1:])), change
    assert len(archive) >= 2, archive
    assert all(later > earlier for earlier, later in zip(archive, archive[1:])), archive
    assert max(event["t"] for event in events) >= SECONDS - 2
