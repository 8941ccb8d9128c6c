"""The bus, the devices on it and their readings."""

import ctypes
import numbers
import operator
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Any, Dict, Iterator, List, Optional, Tuple, Type

from ._errors import Error, NotFoundError
from ._library import LOCK, Libraries, version_text
from ._quantities import Quantity, quantity

_SLOTS = range(256)  # the QMB slots the adapter can address

# Sizes of the device library's text answers: their longest length and the terminating zero.
_FIRMWARE_DATE_SIZE = 16 + 1
_PRODUCT_ID_SIZE = 81 + 1

# The library calls behind each setting but the decoder's flags: (read, write), by quantity.
_SETTING_CALLS: Dict[str, Tuple[str, str]] = {
    "laser.state": ("KTR_7_GetLaserState", "KTR_7_SetLaserState"),
    "laser.intensity": ("KTR_7_GetLaserIntensity", "KTR_7_SetLaserIntensity"),
    "laser.duty-cycle": ("KTR_7_GetLaserDC", "KTR_7_SetLaserDC"),
    "laser.phase": ("KTR_7_GetLaserPhase", "KTR_7_SetLaserPhase"),
    "detector.amplification": (
        "KTR_7_GetDetectorAmplification",
        "KTR_7_SetDetectorAmplification",
    ),
}

# The decoder's four flags in the library's argument order, by quantity.
_DECODER_FLAGS = ("decoder.x.plain", "decoder.y.plain", "decoder.x.swapped", "decoder.y.swapped")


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


_HOUSEKEEPING = (  # (field, quantity, library call)
    ("supply_5v", "supply.5v", "KTR_7_Get5V"),
    ("supply_3v", "supply.3v", "KTR_7_Get3V"),
    ("temperature", "temperature", "KTR_7_GetTemp"),
)
_CLOCKS = (
    ("cpu", "clock.cpu", "KTR_7_GetClkCPU"),
    ("peripheral", "clock.peripheral", "KTR_7_GetClkPer"),
    ("adc", "clock.adc", "KTR_7_GetClkADC"),
    ("dac", "clock.dac", "KTR_7_GetClkDAC"),
    ("memory", "clock.memory", "KTR_7_GetClkMem"),
)


def _from_device(q: Quantity, value: Any) -> Any:
    """A value as the library delivered it, in Python's terms: a flag as bool, an integer as int, a
    real number at the quantity's resolution (50.0, never 49.99999923706055)."""
    if q.kind == "flag":
        return value != 0
    if q.kind == "integer":
        return int(value)
    return round(value, q.decimals) + 0.0  # + 0.0: no -0.0


def _measurement(q: Quantity, value: float) -> Optional[Any]:
    """The library marks a missing supply or temperature reading as -1.0, and the device reports a
    clock it does not have as a negative frequency: a value below 0 (or NaN) is missing."""
    return _from_device(q, value) if value >= 0.0 else None


def _read_identity(libraries: Libraries) -> Identity:
    product_id = ctypes.create_string_buffer(_PRODUCT_ID_SIZE)
    libraries.call("KTR_7_Prod_ID", product_id)
    product_number = libraries.read("KTR_7_Prod_No")
    firmware_version = libraries.read("KTR_7_FW_Ver")
    firmware_date = ctypes.create_string_buffer(_FIRMWARE_DATE_SIZE)
    libraries.call("KTR_7_FW_Date", firmware_date)
    # The device's texts are 8-bit characters: every byte is kept, as the same character.
    return Identity(
        product_id=product_id.value.decode("latin-1"),
        product_number=int(product_number),
        firmware_version=version_text(firmware_version),
        firmware_date=firmware_date.value.decode("latin-1"),
    )


def _to_device(q: Quantity, attribute: str, value: Any) -> Any:
    """A setting's value checked against the quantity's type and range, as the library takes it.
    TypeError for a value of another type, ValueError outside the range (NaN and infinities
    included): nothing reaches the device then."""
    if q.notation == "integral":
        # A flag takes True or False (or 0 and 1); bool is no whole number of degrees.
        if not isinstance(value, numbers.Integral) or (
            isinstance(value, bool) and q.kind != "flag"
        ):
            wanted = "True or False" if q.kind == "flag" else f"a whole number of {q.unit_name}"
            raise TypeError(f"{attribute} is {wanted}, not {value!r}")
        number: Any = operator.index(value)
    else:
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{attribute} is a number ({q.unit_name}), not {value!r}")
        number = float(value)
    if not (q.lower <= number <= q.upper):  # also refuses NaN
        unit = f" {q.unit}" if q.unit else ""
        raise ValueError(
            f"{attribute} must lie from {q.lower:g} to {q.upper:g}{unit}, not {value!r}"
        )
    return number


class Bus:
    """The adapter's port, opened by :func:`ktr7.open`, and the QMB backplane behind it.

    Use it as a context manager. The adapter has no close: leaving the ``with`` block (or
    :meth:`close`) makes no adapter call and marks the bus closed; every later call on it or its
    devices raises :class:`ktr7.Error`. :func:`ktr7.open` works again afterwards."""

    def __init__(self, libraries: Libraries) -> None:
        self._libraries = libraries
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

    @contextmanager
    def _session(self) -> Iterator[Libraries]:
        """Holds the process's lock for a sequence of calls that belong together."""
        with LOCK:
            if self._closed:
                raise Error("The bus is closed: open it again with ktr7.open()")
            yield self._libraries

    def _present(self, libraries: Libraries, slot: int) -> bool:
        libraries.call("Ostrel_SetSlot", slot, 1, 0)
        return bool(libraries.read("KTR_7_Check"))

    def scan(self) -> List[int]:
        """The QMB slots (0 to 255, in ascending order) at which a KTR-7 answers.

        Selects each slot in turn; the adapter addresses slot 255 afterwards (a :class:`Device`
        selects its own slot before each call). Other threads' calls can run between two slots.
        Raises :class:`ktr7.AdapterError` when a call fails."""
        found = []
        for slot in _SLOTS:
            with self._session() as libraries:
                if self._present(libraries, slot):
                    found.append(slot)
        return found

    def device(self, slot: int) -> "Device":
        """The KTR-7 at a QMB slot (0 to 255), with its identity read.

        Raises :class:`ktr7.NotFoundError` when no KTR-7 answers there, TypeError or ValueError for
        a slot that is not a whole number from 0 to 255, :class:`ktr7.AdapterError` when a call
        fails."""
        if isinstance(slot, bool) or not isinstance(slot, numbers.Integral):
            raise TypeError(f"slot is a whole number from 0 to 255, not {slot!r}")
        slot = operator.index(slot)
        if slot not in _SLOTS:
            raise ValueError(f"slot must lie from 0 to 255, not {slot!r}")
        with self._session() as libraries:
            if not self._present(libraries, slot):
                raise NotFoundError(slot)
            return Device(self, slot, _read_identity(libraries))


class Device:
    """The KTR-7 at one QMB slot; made by :meth:`Bus.device`.

    Every call selects the device's slot first and runs, with that selection, under one lock per
    process: devices can be used from several threads. Every failed library call raises
    :class:`ktr7.AdapterError`; a refused value raises TypeError or ValueError and sends nothing.
    """

    def __init__(self, bus: Bus, slot: int, identity: Identity) -> None:
        self._bus = bus
        self._slot = slot
        self._identity = identity  # as last read, for __repr__
        self.laser = Laser(self)
        self.detector = Detector(self)
        self.decoder = Decoder(self)

    def __repr__(self) -> str:
        identity = self._identity
        return (
            f"<ktr7.Device slot={self._slot} product_id={identity.product_id!r} "
            f"product_number={identity.product_number} "
            f"firmware_version={identity.firmware_version!r} "
            f"firmware_date={identity.firmware_date!r}>"
        )

    @property
    def slot(self) -> int:
        """The QMB slot (0 to 255) the device sits in."""
        return self._slot

    @contextmanager
    def _session(self) -> Iterator[Libraries]:
        """The process's lock held and the device's slot selected, for calls that belong
        together."""
        with self._bus._session() as libraries:
            libraries.call("Ostrel_SetSlot", self._slot, 1, 0)
            yield libraries

    def _read(self, name: str) -> Any:
        with self._session() as libraries:
            return _from_device(quantity(name), libraries.read(_SETTING_CALLS[name][0]))

    def _write(self, name: str, attribute: str, value: Any) -> None:
        number = _to_device(quantity(name), attribute, value)
        with self._session() as libraries:
            libraries.call(_SETTING_CALLS[name][1], number)

    def _read_decoder(self, libraries: Libraries) -> List[int]:
        flags = [ctypes.c_uint8() for _ in _DECODER_FLAGS]
        libraries.call("KTR_7_GetDecoderConfiguration", *(ctypes.byref(f) for f in flags))
        return [flag.value for flag in flags]

    def _read_decoder_flag(self, name: str) -> bool:
        with self._session() as libraries:
            flags = self._read_decoder(libraries)
        return _from_device(quantity(name), flags[_DECODER_FLAGS.index(name)])

    def _write_decoder_flag(self, name: str, attribute: str, value: Any) -> None:
        """One flag changed, the other three written back as the device holds them."""
        flag = _to_device(quantity(name), attribute, value)
        with self._session() as libraries:
            flags = self._read_decoder(libraries)
            flags[_DECODER_FLAGS.index(name)] = flag
            libraries.call("KTR_7_SetDecoderConfiguration", *flags)

    def _read_measurements(self, cls: Type[Any], table: Tuple[Tuple[str, str, str], ...]) -> Any:
        with self._session() as libraries:
            values = {field: libraries.read(call) for field, _, call in table}
        return cls(**{field: _measurement(quantity(q), values[field]) for field, q, _ in table})

    def housekeeping(self) -> Housekeeping:
        """The supply voltages in volts and the temperature in kelvin, each ``None`` when the
        device has no reading."""
        return self._read_measurements(Housekeeping, _HOUSEKEEPING)

    def clocks(self) -> Clocks:
        """The CPU, peripheral, ADC, DAC and memory clock frequencies in hertz, each ``None`` when
        the device reports none."""
        return self._read_measurements(Clocks, _CLOCKS)

    @property
    def uptime(self) -> float:
        """Seconds since the device started, exact to 1/1024 s."""
        with self._session() as libraries:
            return float(libraries.read("KTR_7_GetUptime"))

    def identity(self) -> Identity:
        """The product identification, product number, firmware version and firmware date, read
        from the device now."""
        with self._session() as libraries:
            self._identity = _read_identity(libraries)
        return self._identity


class _Part:
    """A part of a device (its laser, detector or decoder), reached through the device."""

    def __init__(self, device: Device) -> None:
        self._device = device

    def __repr__(self) -> str:
        return f"<ktr7.{type(self).__name__} of {self._device!r}>"


class Laser(_Part):
    """The device's laser: ``dev.laser``. Each property reads from or writes to the device."""

    @property
    def enabled(self) -> bool:
        """Whether the laser is switched on (True or False)."""
        return self._device._read("laser.state")

    @enabled.setter
    def enabled(self, on: bool) -> None:
        self._device._write("laser.state", "laser.enabled", on)

    @property
    def intensity(self) -> float:
        """Laser intensity in percent, to a tenth: 1 to 100 is accepted."""
        return self._device._read("laser.intensity")

    @intensity.setter
    def intensity(self, percent: float) -> None:
        self._device._write("laser.intensity", "laser.intensity", percent)

    @property
    def duty_cycle(self) -> float:
        """Laser duty cycle in percent, to a tenth: 1 to 99 is accepted."""
        return self._device._read("laser.duty-cycle")

    @duty_cycle.setter
    def duty_cycle(self, percent: float) -> None:
        self._device._write("laser.duty-cycle", "laser.duty_cycle", percent)

    @property
    def phase(self) -> int:
        """Laser phase in whole degrees: -180 to 180 is accepted."""
        return self._device._read("laser.phase")

    @phase.setter
    def phase(self, degrees: int) -> None:
        self._device._write("laser.phase", "laser.phase", degrees)


class Detector(_Part):
    """The device's position-sensitive detector (PSD): ``dev.detector``."""

    @property
    def amplification(self) -> float:
        """Detector amplification factor (no unit), to a tenth: 1 to 100 is accepted."""
        return self._device._read("detector.amplification")

    @amplification.setter
    def amplification(self, factor: float) -> None:
        self._device._write("detector.amplification", "detector.amplification", factor)


class Decoder(_Part):
    """The device's decoder, which turns the detector's signals X1, X2, Y1, Y2 into an X and a Y
    output: ``dev.decoder``. Four flags (True or False, no unit); setting one reads the
    configuration and writes it back with only that flag changed, under one lock."""

    @property
    def x_plain(self) -> bool:
        """X output is the plain difference X1-X2 (True) or (X1-X2)/2S (False), where
        S = (X1+X2+Y1+Y2)/4."""
        return self._device._read_decoder_flag("decoder.x.plain")

    @x_plain.setter
    def x_plain(self, on: bool) -> None:
        self._device._write_decoder_flag("decoder.x.plain", "decoder.x_plain", on)

    @property
    def x_swapped(self) -> bool:
        """X output is taken as X2-X1 (True) or X1-X2 (False)."""
        return self._device._read_decoder_flag("decoder.x.swapped")

    @x_swapped.setter
    def x_swapped(self, on: bool) -> None:
        self._device._write_decoder_flag("decoder.x.swapped", "decoder.x_swapped", on)

    @property
    def y_plain(self) -> bool:
        """Y output is the plain difference Y1-Y2 (True) or (Y1-Y2)/2S (False)."""
        return self._device._read_decoder_flag("decoder.y.plain")

    @y_plain.setter
    def y_plain(self, on: bool) -> None:
        self._device._write_decoder_flag("decoder.y.plain", "decoder.y_plain", on)

    @property
    def y_swapped(self) -> bool:
        """Y output is taken as Y2-Y1 (True) or Y1-Y2 (False)."""
        return self._device._read_decoder_flag("decoder.y.swapped")

    @y_swapped.setter
    def y_swapped(self, on: bool) -> None:
        self._device._write_decoder_flag("decoder.y.swapped", "decoder.y_swapped", on)


def open_bus(libraries: Libraries) -> Bus:
    """Opens the adapter's port (once per process: the adapter has no close) and flushes its
    buffers."""
    with LOCK:
        if not libraries.port_open:
            libraries.call("Ostrel_Open")
            libraries.port_open = True
        libraries.call("Ostrel_Flush_LPT")
    return Bus(libraries)
