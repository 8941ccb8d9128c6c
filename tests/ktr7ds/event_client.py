"""A client that subscribes to an attribute's change and archive events for the seconds given,
or until an error event when told to stop there. Prints one JSON line per event as it comes
(seconds since the subscription, the event type, and the value or the error's reason), so that
what it received survives if Tango's client ends it with a crash.

    event_client.py ADDRESS ATTRIBUTE SECONDS [stop-at-error]
"""

import json
import os
import sys
import threading
import time

import tango

address, attribute, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
stop_at_error = sys.argv[4:] == ["stop-at-error"]

device = tango.DeviceProxy(address)
began = time.monotonic()
lock = threading.Lock()
failed = threading.Event()


def on_event(kind):
    def record(event):
        line = {"t": round(time.monotonic() - began, 3), "type": kind}
        if event.err:
            line["error"] = event.errors[0].reason
            failed.set()
        else:
            line["value"] = event.attr_value.value
        with lock:
            print(json.dumps(line), flush=True)
    return record


subscriptions = [device.subscribe_event(attribute, kind, on_event(name))
                 for name, kind in [("change", tango.EventType.CHANGE_EVENT),
                                    ("archive", tango.EventType.ARCHIVE_EVENT)]]
if stop_at_error:
    failed.wait(seconds)
else:
    time.sleep(seconds)
with lock:
    # Tango's client may crash on its way out after an event channel was lost: no clean-up.
    sys.stdout.flush()
    os._exit(0)
