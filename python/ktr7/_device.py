"""The bus, the devices on it, their parts and their readings.

Every setting and reading is a quantity of the generated table (_quantities.py), which gives its
type, range, resolution and library calls; what is written here is how Python shows them: the
attribute names, the grouped readings and the texts of refused values. Every read and write goes
through the bus's transport (_transport.py), and through nothing else.
"""

import math
import numbers
import operator
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Sequence, Type, TypeVar

from ._errors import Error, NotFoundError
from ._quantities import FIRST_SLOT, LAST_SLOT, QUANTITIES, Quantity
from ._transport import Transport

_QUANTITIES: Dict[str, Quantity] = {quantity.name: quantity for quantity in QUANTITIES}

_SLOTS = range(FIRST_SLOT, LAST_SLOT + 1)  # the QMB slots the adapter can address


@dataclass(frozen=True)
class Housekeeping:
    """The device's supply voltages in volts (to the millivolt) and its temperature in kelvin (to
    the hundredth); ``None`` for a reading the device does not have."""

    supply_5v: Optional[float]
    supply_3v: Optional[float]
    temperature: Optional[float]


@dataclass(frozen=True)
class Clocks:
    """The device's clock frequencies in hertz; ``None`` for a clock the device reports none of."""

    cpu: Optional[int]
    peripheral: Optional[int]
    adc: Optional[int]
    dac: Optional[int]
    memory: Optional[int]


@dataclass(frozen=True)
class Identity:
    """What the device says it is: its product identification text (up to 81 characters), its
    product number, its firmware version as "major.minor" ("2.03") and its firmware date as the
    device gives it (up to 16 characters)."""

    product_id: str
    product_number: int
    firmware_version: str
    firmware_date: str


# The quantity behind each field of the grouped readings, in the order they are read.
_HOUSEKEEPING = {"supply_5v": "supply.5v", "supply_3v": "supply.3v", "temperature": "temperature"}
_CLOCKS = {
    "cpu": "clock.cpu",
    "peripheral": "clock.peripheral",
    "adc": "clock.adc",
    "dac": "clock.dac",
    "memory": "clock.memory",
}
_IDENTITY = {
    "product_id": "product.id",
    "product_number": "product.number",
    "firmware_version": "firmware.version",
    "firmware_date": "firmware.date",
}
_UPTIME = _QUANTITIES["uptime"]

_Reading = TypeVar("_Reading", Housekeeping, Clocks, Identity)


def _quantities(fields: Dict[str, str]) -> List[Quantity]:
    return [_QUANTITIES[name] for name in fields.values()]


def _grouped(cls: Type[_Reading], fields: Dict[str, str], values: Sequence[Any]) -> _Reading:
    return cls(**dict(zip(fields, values)))


def _missing(value: float) -> bool:
    """The host side's rule for a reading that may be missing: the device library marks a missing
    supply or temperature reading as -1.0, and the device reports a clock it does not have as a
    negative frequency, so a value below 0, or NaN, is missing."""
    return not value >= 0.0


def _from_device(quantity: Quantity, value: Any) -> Any:
    """A value as the transport delivered it, in Python's terms: None for a missing reading, a
    flag as bool, an integer as int, a real number at the quantity's resolution (50.0, never
    49.99999923706055), a text as it came."""
    if quantity.may_be_missing and _missing(value):
        return None
    if quantity.kind == "flag":
        return value != 0
    if quantity.kind == "integer":
        return int(value)
    if quantity.kind == "real":
        return round(value, quantity.decimals) + 0.0  # + 0.0: no -0.0
    return value


def _to_device(quantity: Quantity, attribute: str, value: Any) -> Any:
    """A setting's value checked against the quantity's type and range, as the transport takes
    it. TypeError for a value of another type, ValueError outside the range (NaN, infinities and
    numbers too large for a float included): nothing reaches the device then."""
    if quantity.notation == "integral":
        # A flag takes True or False (or 0 and 1); bool is no whole number of degrees.
        if not isinstance(value, numbers.Integral) or (
            isinstance(value, bool) and quantity.kind != "flag"
        ):
            wanted = (
                "True or False"
                if quantity.kind == "flag"
                else f"a whole number of {quantity.unit_name}"
            )
            raise TypeError(f"{attribute} is {wanted}, not {value!r}")
        number: Any = operator.index(value)
    else:
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{attribute} is a number ({quantity.unit_name}), not {value!r}")
        try:
            number = float(value)
        except OverflowError:  # 10**400: beyond every range, refused below like NaN
            number = math.nan
    if not (quantity.lower <= number <= quantity.upper):  # also refuses NaN
        unit = f" {quantity.unit}" if quantity.unit else ""
        raise ValueError(
            f"{attribute} must lie from {quantity.lower:g} to {quantity.upper:g}{unit}, "
            f"not {value!r}"
        )
    return number


class Bus:
    """The adapter's port, opened by :func:`ktr7.open`, and the QMB backplane behind it.

    Use it as a context manager. The adapter has no close: leaving the ``with`` block (or
    :meth:`close`) makes no adapter call and marks the bus closed; every later call on it or its
    devices raises :class:`ktr7.Error`. :func:`ktr7.open` works again afterwards."""

    __slots__ = ("_transport", "_closed")

    def __init__(self, transport: Transport) -> None:
        self._transport = transport
        self._closed = False

    def __enter__(self) -> "Bus":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<ktr7.Bus {'closed' if self._closed else 'open'}>"

    @property
    def closed(self) -> bool:
        """Whether the bus has been closed."""
        return self._closed

    def close(self) -> None:
        """Marks the bus closed; makes no adapter call."""
        self._closed = True

    def _open_transport(self) -> Transport:
        """The transport, for a call on the bus or one of its devices."""
        if self._closed:
            raise Error("The bus is closed: open it again with ktr7.open()")
        return self._transport

    def scan(self) -> List[int]:
        """The QMB slots (0 to 255, in ascending order) at which a KTR-7 answers.

        Selects each slot in turn; the adapter addresses slot 255 afterwards (a :class:`Device`
        selects its own slot before each call). Other threads' calls can run between two slots.
        Raises :class:`ktr7.AdapterError` when a call fails."""
        return [slot for slot in _SLOTS if self._open_transport().probe(slot) is not None]

    def device(self, slot: int = 0) -> "Device":
        """The KTR-7 at a QMB slot (0 to 255; 0 when not given), with its identity read.

        Raises :class:`ktr7.NotFoundError` when no KTR-7 answers there, TypeError or ValueError for
        a slot that is not a whole number from 0 to 255, :class:`ktr7.AdapterError` when a call
        fails."""
        if isinstance(slot, bool) or not isinstance(slot, numbers.Integral):
            raise TypeError(
                f"slot is a whole number from {FIRST_SLOT} to {LAST_SLOT}, not {slot!r}"
            )
        slot = operator.index(slot)
        if slot not in _SLOTS:
            raise ValueError(f"slot must lie from {FIRST_SLOT} to {LAST_SLOT}, not {slot!r}")
        return _found(self, slot)


class _Served:
    """A device's own way to it where no :class:`Bus` stands between: a device of the device
    server, which owns the adapter. Never closed."""

    __slots__ = ("name", "_transport")

    def __init__(self, name: str, transport: Transport) -> None:
        self.name = name  # the server device's Tango name
        self._transport = transport

    def _open_transport(self) -> Transport:
        return self._transport


def _found(owner: Any, slot: Optional[int]) -> "Device":
    """The KTR-7 at slot, through owner's transport, with its identity read; NotFoundError when
    none answers there."""
    quantities = _quantities(_IDENTITY)
    values = owner._open_transport().probe(slot, quantities)
    if values is None:
        raise NotFoundError(slot)
    identity = [_from_device(q, value) for q, value in zip(quantities, values)]
    return Device(owner, slot, _grouped(Identity, _IDENTITY, identity))


def served_device(name: str, transport: Transport, slot: Optional[int]) -> "Device":
    """The KTR-7 of the device server's device name, reached through transport."""
    return _found(_Served(name, transport), slot)


class Device:
    """The KTR-7 at one QMB slot; made by :meth:`Bus.device`, or by :func:`ktr7.tango_device`
    for a device of the device server KTR7DS.

    Every call selects the device's slot first and runs, with that selection, under one lock per
    process (over Tango the server does so for all its clients): devices can be used from several
    threads. Every failed library call raises :class:`ktr7.AdapterError`; a refused value raises
    TypeError or ValueError and sends nothing. An attribute the device or its parts do not have
    raises AttributeError, also when set."""

    __slots__ = ("_owner", "_slot", "_identity", "_laser", "_detector", "_decoder")

    def __init__(self, owner: Any, slot: Optional[int], identity: Identity) -> None:
        self._owner = owner  # the Bus, or the server device's own way in (_Served)
        self._slot = slot
        self._identity = identity  # as last read, for __repr__
        self._laser = Laser(self)
        self._detector = Detector(self)
        self._decoder = Decoder(self)

    def __repr__(self) -> str:
        identity = self._identity
        served = f"tango={self._owner.name!r} " if isinstance(self._owner, _Served) else ""
        return (
            f"<ktr7.Device {served}slot={self._slot} product_id={identity.product_id!r} "
            f"product_number={identity.product_number} "
            f"firmware_version={identity.firmware_version!r} "
            f"firmware_date={identity.firmware_date!r}>"
        )

    @property
    def slot(self) -> Optional[int]:
        """The QMB slot (0 to 255) the device sits in; over Tango, None when no Tango database
        tells the server device's slot."""
        return self._slot

    @property
    def laser(self) -> "Laser":
        """The laser: ``enabled``, ``intensity``, ``duty_cycle``, ``phase``."""
        return self._laser

    @property
    def detector(self) -> "Detector":
        """The position-sensitive detector: ``amplification``."""
        return self._detector

    @property
    def decoder(self) -> "Decoder":
        """The decoder's flags: ``x_plain``, ``x_swapped``, ``y_plain``, ``y_swapped``."""
        return self._decoder

    def _read(self, quantities: Sequence[Quantity]) -> List[Any]:
        """The quantities in Python's terms, read under one selection of the slot."""
        values = self._owner._open_transport().read(self._slot, quantities)
        return [_from_device(quantity, value) for quantity, value in zip(quantities, values)]

    def _write(self, quantity: Quantity, attribute: str, value: Any) -> None:
        number = _to_device(quantity, attribute, value)
        self._owner._open_transport().write(self._slot, quantity, number)

    def _read_grouped(self, cls: Type[_Reading], fields: Dict[str, str]) -> _Reading:
        return _grouped(cls, fields, self._read(_quantities(fields)))

    def housekeeping(self) -> Housekeeping:
        """The supply voltages in volts and the temperature in kelvin, each ``None`` when the
        device has no reading."""
        return self._read_grouped(Housekeeping, _HOUSEKEEPING)

    def clocks(self) -> Clocks:
        """The CPU, peripheral, ADC, DAC and memory clock frequencies in hertz, each ``None`` when
        the device reports none."""
        return self._read_grouped(Clocks, _CLOCKS)

    @property
    def uptime(self) -> float:
        """Seconds since the device started, exact to 1/1024 s."""
        # As the device counts it, not rounded to the millisecond the table prints it to.
        (seconds,) = self._owner._open_transport().read(self._slot, [_UPTIME])
        return float(seconds)

    def identity(self) -> Identity:
        """The product identification, product number, firmware version and firmware date, read
        from the device now."""
        self._identity = self._read_grouped(Identity, _IDENTITY)
        return self._identity


class _Setting:
    """A part's setting, read from the device at each get and written to it at each set. Its
    quantity's row gives its type, range and library calls; a refused value sends nothing."""

    def __init__(self, quantity: str, doc: str) -> None:
        self.quantity = _QUANTITIES[quantity]
        self.attribute = quantity  # as the texts of refused values name it: set by __set_name__
        if self.quantity.kind != "flag":
            doc += f": {self.quantity.lower:g} to {self.quantity.upper:g} is accepted"
        self.__doc__ = doc + "."

    def __set_name__(self, owner: Type["_Part"], name: str) -> None:
        self.attribute = f"{owner._NAME}.{name}"

    def __get__(self, part: Optional["_Part"], owner: Type["_Part"]) -> Any:
        if part is None:
            return self
        (value,) = part._device._read([self.quantity])
        return value

    def __set__(self, part: "_Part", value: Any) -> None:
        part._device._write(self.quantity, self.attribute, value)


class _Part:
    """A part of a device (its laser, detector or decoder), reached through the device."""

    __slots__ = ("_device",)
    _NAME = ""  # the part's attribute of the device

    def __init__(self, device: Device) -> None:
        self._device = device

    def __repr__(self) -> str:
        return f"<ktr7.{type(self).__name__} of {self._device!r}>"


class Laser(_Part):
    """The device's laser: ``dev.laser``. Each attribute reads from or writes to the device."""

    __slots__ = ()
    _NAME = "laser"

    enabled = _Setting("laser.state", "Whether the laser is switched on (True or False)")
    intensity = _Setting("laser.intensity", "Laser intensity in percent, to a tenth")
    duty_cycle = _Setting("laser.duty-cycle", "Laser duty cycle in percent, to a tenth")
    phase = _Setting("laser.phase", "Laser phase in whole degrees")


class Detector(_Part):
    """The device's position-sensitive detector (PSD): ``dev.detector``."""

    __slots__ = ()
    _NAME = "detector"

    amplification = _Setting(
        "detector.amplification", "Detector amplification factor (no unit), to a tenth"
    )


class Decoder(_Part):
    """The device's decoder, which turns the detector's signals X1, X2, Y1, Y2 into an X and a Y
    output: ``dev.decoder``. Four flags (True or False, no unit); setting one reads the
    configuration and writes it back with only that flag changed, under one lock."""

    __slots__ = ()
    _NAME = "decoder"

    x_plain = _Setting(
        "decoder.x.plain",
        "X output is the plain difference X1-X2 (True) or (X1-X2)/2S (False), where\n"
        "S = (X1+X2+Y1+Y2)/4",
    )
    x_swapped = _Setting("decoder.x.swapped", "X output is taken as X2-X1 (True) or X1-X2 (False)")
    y_plain = _Setting(
        "decoder.y.plain", "Y output is the plain difference Y1-Y2 (True) or (Y1-Y2)/2S (False)"
    )
    y_swapped = _Setting("decoder.y.swapped", "Y output is taken as Y2-Y1 (True) or Y1-Y2 (False)")
