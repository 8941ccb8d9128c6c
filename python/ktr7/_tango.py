"""The transport through the device server KTR7DS: one Tango device of the server per KTR-7.

The server owns the adapter and selects the slots itself; a :class:`TangoTransport` reaches one
of its devices, by name through the Tango database that ``TANGO_HOST`` names ("lab/ktr7/0"), or
at a server's own address without a database ("tango://HOST:PORT/lab/ktr7/0#dbase=no"). Each
quantity is the server's attribute of it (TANGO_ATTRIBUTES, generated from the server's table).

Only this module imports ``tango`` (Debian: python3-tango), and only when a Tango device is made:
the package needs nothing beyond the standard library for the local adapter.
"""

import math
import threading
from typing import Any, List, Optional, Sequence, Union

import tango

from ._errors import AdapterError, Error, NotFoundError
from ._quantities import TANGO_ATTRIBUTES, TANGO_FAILURE, TANGO_NO_DEVICE, Quantity
from ._transport import Transport

_FAILURE_REASONS = [reason for reason, _ in TANGO_FAILURE]


def _device_error(errors: Sequence[Any]) -> Optional[Error]:
    """What KTR7DS raised for the device, in the package's terms, from a Tango error's stack: a
    failed library call (the errors of TANGO_FAILURE, each fact whole in its description) or an
    empty slot (TANGO_NO_DEVICE); None for any other error."""
    reasons = [error.reason for error in errors[: len(TANGO_FAILURE)]]
    if reasons == _FAILURE_REASONS:
        facts = {field: error.desc for (_, field), error in zip(TANGO_FAILURE, errors)}
        return AdapterError(
            facts["function"], int(facts["result"]), facts["message"], facts["io_message"]
        )
    reason, prefix = TANGO_NO_DEVICE
    if errors[0].reason == reason:
        slot = errors[0].desc[len(prefix) :]
        if errors[0].desc.startswith(prefix) and slot.isdigit():
            return NotFoundError(int(slot))
    return None


def server_error(name: str, errors: Sequence[Any]) -> Error:
    """The package's exception for a Tango error's stack (``DevFailed.args``): the device's
    failure as KTR7DS reports it, or else :class:`ktr7.Error` naming the device with the first
    line of each of Tango's texts, most general first (a server that does not answer, a
    database that cannot be reached)."""
    device_error = _device_error(errors)
    if device_error is not None:
        return device_error
    texts: List[str] = []
    for error in reversed(errors):
        desc = error.desc.strip()
        text = desc.splitlines()[0] if desc else error.reason
        if text not in texts:
            texts.append(text)
    return Error(f"{name}: " + ": ".join(texts))


class TangoTransport(Transport):
    """A device of KTR7DS, by its Tango name. The slot the package passes is the server's
    business and not used. Each method is one request to the server (a read of several
    quantities reads their attributes in one request; the server reads them one after the other,
    so another client's write can come in between). A Tango error raises the package's exception
    (:func:`server_error`)."""

    def __init__(self, name: str) -> None:
        self.name = name
        self._lock = threading.Lock()  # one request of this process at a time on the proxy
        try:
            self._proxy = tango.DeviceProxy(name)
            # Each read from the device, as locally, never from the server's polling cache.
            self._proxy.set_source(tango.DevSource.DEV)
        except tango.DevFailed as failed:
            raise server_error(name, failed.args) from None

    def slot(self) -> Optional[int]:
        """The QMB slot the server's device uses, where a Tango database tells it (its ``Slot``
        property, 0 when not set, as the server takes it); None for a device reached without a
        database, whose server may have its slots from a file."""
        if "#dbase=no" in self.name:
            return None
        try:
            with self._lock:
                values = list(self._proxy.get_property("Slot")["Slot"])
        except tango.DevFailed as failed:
            raise server_error(self.name, failed.args) from None
        return int(values[0]) if values and values[0].isdigit() else 0

    def probe(self, slot: Any, quantities: Sequence[Quantity] = ()) -> Optional[List[Any]]:
        # An empty slot raises NotFoundError with the server's slot, which only the server knows.
        return self.read(slot, quantities)

    def read(self, slot: Any, quantities: Sequence[Quantity]) -> List[Any]:
        if not quantities:
            return []
        names = [TANGO_ATTRIBUTES[quantity.name] for quantity in quantities]
        try:
            with self._lock:
                read = self._proxy.read_attributes(names)
        except tango.DevFailed as failed:
            raise server_error(self.name, failed.args) from None
        return [_value(quantity, read_, self.name) for quantity, read_ in zip(quantities, read)]

    def write(self, slot: Any, quantity: Quantity, value: Union[int, float]) -> None:
        # Tango's types: a flag as bool, a whole number as int, a decimal as float.
        typed = bool(value) if quantity.kind == "flag" else value
        try:
            with self._lock:
                self._proxy.write_attribute(TANGO_ATTRIBUTES[quantity.name], typed)
        except tango.DevFailed as failed:
            raise server_error(self.name, failed.args) from None


def _value(quantity: Quantity, attribute: Any, name: str) -> Any:
    """An attribute's value as a transport gives it: a flag as 0 or 1, NaN for a reading the
    server marks invalid (one the device has none of)."""
    if attribute.has_failed:
        raise server_error(name, attribute.get_err_stack())
    if attribute.value is None:
        return math.nan
    if quantity.kind == "flag":
        return int(attribute.value)
    return attribute.value
