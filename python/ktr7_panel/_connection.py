"""A tab's way to its device, without Qt: every value through the package's Device API, the same
locally and over Tango, and the state with its text.

Locally the panel judges the state itself, with the same meaning as the device server: FAULT when
a call failed, ALARM when a reading lies outside its alarm limits (from the quantity table), ON
otherwise. Over Tango the server's State and Status are shown, and the alarm limits are the
attributes' current alarm properties.
"""

import dataclasses
import math
import time
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple

import ktr7

# The panel is packaged with ktr7 at the same version (ktr7-panel depends on python3-ktr7 of its
# own version): it takes the package's table and its grouping of the readings from there.
from ktr7._device import _CLOCKS, _HOUSEKEEPING, _IDENTITY, _Setting, _from_device
from ktr7._quantities import QUANTITIES, TANGO_ATTRIBUTES, Quantity

QUANTITY: Dict[str, Quantity] = {quantity.name: quantity for quantity in QUANTITIES}


class Setting(NamedTuple):
    part: str  # the device's attribute: "laser"
    attribute: str  # the part's attribute: "intensity"
    quantity: Quantity

    @property
    def path(self) -> str:
        """As the package's texts name it: "laser.intensity"."""
        return f"{self.part}.{self.attribute}"


def _settings() -> List[Setting]:
    """Every setting of the Device API, in the order of the parts' attributes."""
    found = []
    for part in (ktr7.Laser, ktr7.Detector, ktr7.Decoder):
        for attribute, setting in vars(part).items():
            if isinstance(setting, _Setting):
                found.append(Setting(part._NAME, attribute, setting.quantity))
    return found


SETTINGS = _settings()
HOUSEKEEPING = [QUANTITY[name] for name in _HOUSEKEEPING.values()]  # supplies, temperature
UPTIME = QUANTITY["uptime"]
CLOCKS = [QUANTITY[name] for name in _CLOCKS.values()]
IDENTITY = [QUANTITY[name] for name in _IDENTITY.values()]
# The readings that have alarm limits, and those that a server with a database sends as events.
ALARMED = [quantity for quantity in QUANTITIES if quantity.alarm is not None]
EVENTS = HOUSEKEEPING + [UPTIME]

Limits = Optional[Tuple[float, float]]


class Snapshot(NamedTuple):
    """What one refresh read: each quantity's value in Python's terms (None for a missing
    reading), by the quantity's name; the readings left out where events bring them."""

    time: float  # when it was read, seconds since the epoch
    values: Dict[str, Any]
    state: str  # "ON" or "ALARM"; over Tango whatever the server says
    status: str
    limits: Dict[str, Limits]  # the alarm limits in force, by reading


def outside(value: Any, limits: Limits) -> bool:
    return value is not None and limits is not None and not limits[0] <= value <= limits[1]


def number_text(quantity: Quantity, value: Any) -> str:
    """A value at its quantity's resolution, without the unit; "missing" for None."""
    if value is None:
        return "missing"
    if quantity.kind == "real":
        return f"{value:.{quantity.decimals}f}"
    return str(value)


def with_unit(quantity: Quantity, value: Any) -> str:
    text = number_text(quantity, value)
    return f"{text} {quantity.unit}" if quantity.unit and value is not None else text


def label(quantity: Quantity) -> str:
    """The quantity's description as a label: "5 V supply voltage", "Device temperature"."""
    return quantity.description[:1].upper() + quantity.description[1:]


def alarm_text(values: Dict[str, Any], limits: Dict[str, Limits]) -> List[str]:
    """A line for each reading outside its alarm limits."""
    lines = []
    for quantity in ALARMED:
        value, bounds = values.get(quantity.name), limits.get(quantity.name)
        if outside(value, bounds):
            assert bounds is not None
            low, high = (with_unit(quantity, bound) for bound in bounds)
            lines.append(
                f"{label(quantity)} {with_unit(quantity, value)} lies outside its alarm limits "
                f"{low} to {high}"
            )
    return lines


class Connection:
    """A device, opened when first needed and again after it could not be: every call raises
    ktr7.Error (or a subclass) when it fails, and the next one tries again."""

    events = False  # whether the housekeeping readings and the uptime come as events

    def __init__(self) -> None:
        self._device: Optional[ktr7.Device] = None

    def _open(self) -> ktr7.Device:
        raise NotImplementedError

    def device(self) -> ktr7.Device:
        if self._device is None:
            self._device = self._open()
        return self._device

    def refresh(self) -> Snapshot:
        device = self.device()
        values: Dict[str, Any] = {}
        if not self.events:
            values.update(zip(_HOUSEKEEPING.values(), _fields(device.housekeeping())))
            values[UPTIME.name] = round(device.uptime, UPTIME.decimals)
        values.update(zip(_CLOCKS.values(), _fields(device.clocks())))
        values.update(zip(_IDENTITY.values(), _fields(device.identity())))
        for setting in SETTINGS:
            part = getattr(device, setting.part)
            values[setting.quantity.name] = getattr(part, setting.attribute)
        state, status, limits = self._state(values)
        return Snapshot(time.time(), values, state, status, limits)

    def _state(self, values: Dict[str, Any]) -> Tuple[str, str, Dict[str, Limits]]:
        raise NotImplementedError

    def write(self, setting: Setting, value: Any) -> None:
        """Writes a setting through the Device API, which refuses a value outside its range
        (ValueError, TypeError) before anything is sent."""
        setattr(getattr(self.device(), setting.part), setting.attribute, value)

    def subscribe(self, deliver: Callable[[str, Any, float], None]) -> None:
        """Where events come: deliver(quantity name, value, time) from another thread."""

    def close(self) -> None:
        """Ends the subscriptions."""


def _fields(reading: Any) -> Sequence[Any]:
    return dataclasses.astuple(reading)


class LocalConnection(Connection):
    """The KTR-7 at a slot of the adapter on this PC."""

    def __init__(self, slot: int) -> None:
        super().__init__()
        self.slot = slot
        self._bus: Optional[ktr7.Bus] = None

    def _open(self) -> ktr7.Device:
        if self._bus is None:
            self._bus = ktr7.open()
        return self._bus.device(self.slot)

    def _state(self, values: Dict[str, Any]) -> Tuple[str, str, Dict[str, Limits]]:
        limits = {quantity.name: quantity.alarm for quantity in ALARMED}
        alarms = alarm_text(values, limits)
        if alarms:
            return "ALARM", "\n".join(alarms), limits
        return "ON", f"The device answers at QMB slot {self.slot}.", limits


class TangoConnection(Connection):
    """A device of the device server KTR7DS. With a database the readings that the server polls
    come as change events; without one, or where they cannot be subscribed to, they are read."""

    def __init__(self, name: str, events: bool) -> None:
        super().__init__()
        self.name = name
        self._want_events = events
        self._proxy: Any = None
        self._subscriptions: List[int] = []
        self._deliver: Optional[Callable[[str, Any, float], None]] = None

    def _open(self) -> ktr7.Device:
        import tango

        from ktr7._tango import server_error

        device = ktr7.tango_device(self.name)
        try:
            self._proxy = tango.DeviceProxy(self.name)
        except tango.DevFailed as failed:
            raise server_error(self.name, failed.args) from None
        if self._want_events and self._deliver is not None:
            self._subscribe_all()
        return device

    def subscribe(self, deliver: Callable[[str, Any, float], None]) -> None:
        self._deliver = deliver

    def _subscribe_all(self) -> None:
        import tango

        try:
            for quantity in EVENTS:
                self._subscriptions.append(
                    self._proxy.subscribe_event(
                        TANGO_ATTRIBUTES[quantity.name],
                        tango.EventType.CHANGE_EVENT,
                        lambda event, quantity=quantity: self._event(quantity, event),
                    )
                )
            self.events = True
        except tango.DevFailed:
            self.close()  # the readings are read instead

    def _event(self, quantity: Quantity, event: Any) -> None:
        if event.err or self._deliver is None:
            return  # a server that stopped answering shows at the next refresh
        raw = event.attr_value.value
        value = _from_device(quantity, math.nan if raw is None else raw)
        self._deliver(quantity.name, value, event.attr_value.time.totime())

    def _state(self, values: Dict[str, Any]) -> Tuple[str, str, Dict[str, Limits]]:
        import tango

        from ktr7._tango import server_error

        names = [TANGO_ATTRIBUTES[quantity.name] for quantity in ALARMED]
        try:
            state = str(self._proxy.state())
            status = self._proxy.status()
            configs = self._proxy.get_attribute_config_ex(names)
        except tango.DevFailed as failed:
            raise server_error(self.name, failed.args) from None
        limits = {
            quantity.name: _alarm_limits(config.alarms)
            for quantity, config in zip(ALARMED, configs)
        }
        return state, status, limits

    def close(self) -> None:
        for subscription in self._subscriptions:
            try:
                self._proxy.unsubscribe_event(subscription)
            except Exception:  # noqa: BLE001 - a server gone away has nothing left to end
                pass
        self._subscriptions.clear()
        self.events = False


def _alarm_limits(alarms: Any) -> Limits:
    """An attribute's alarm properties as numbers; None where either is not set."""
    try:
        return float(alarms.min_alarm), float(alarms.max_alarm)
    except ValueError:  # "Not specified"
        return None
