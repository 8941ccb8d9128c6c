"""The seam between the devices and the way their calls reach them.

A :class:`~ktr7.Device` (and its :class:`~ktr7.Bus`) knows quantities, the rows of the generated
table, and QMB slots; everything it reads and writes goes through the three methods of a
:class:`Transport`. It checks a value against its quantity's type and range before a write, and
turns what a read gives into Python's terms (a flag as bool, a number at its resolution, a missing
reading as None). A transport only carries values between the device and the package.

:class:`LibraryTransport` carries them through the two C libraries. Another transport (through
the device server, one server device per slot) gives the same Device API by implementing the
same three methods; nothing else of the package needs to change.
"""

from abc import ABC, abstractmethod
from contextlib import contextmanager
from typing import Any, Iterator, List, Optional, Sequence, Union

from ._library import LOCK, Libraries, version_text
from ._quantities import CHECK, DECODER_FLAGS, FLUSH, OPEN, SELECT_SLOT, TEXT_SIZES, Quantity


class Transport(ABC):
    """The way to the devices at the QMB slots. Each method is whole: no other thread's call
    comes between its exchanges with the device. A failure raises :class:`ktr7.Error` (or a
    subclass) and leaves the transport usable."""

    @abstractmethod
    def probe(self, slot: int, quantities: Sequence[Quantity] = ()) -> Optional[List[Any]]:
        """None when no KTR-7 answers at slot; otherwise the quantities, read right after the
        check, as :meth:`read` gives them."""

    @abstractmethod
    def read(self, slot: int, quantities: Sequence[Quantity]) -> List[Any]:
        """The quantities' values as the device gives them, in order: a flag as 0 or 1, a number
        as it came (a reading the device has none of below 0 or NaN, where its quantity may be
        missing), a text as str (a version as "major.minor")."""

    @abstractmethod
    def write(self, slot: int, quantity: Quantity, value: Union[int, float]) -> None:
        """Writes a setting's value, which lies within its quantity's range: a flag as 0 or 1, an
        integral quantity's as int, a decimal one's as float. A decoder flag's write leaves the
        other flags as the device holds them."""


class LibraryTransport(Transport):
    """Through the device library and the adapter library, under the process's lock: each method
    selects its slot first, and a failed library call raises :class:`ktr7.AdapterError`."""

    def __init__(self, libraries: Libraries) -> None:
        self._libraries = libraries

    @classmethod
    def open(cls, libraries: Libraries) -> "LibraryTransport":
        """Opens the adapter's port (once per process: the adapter has no close) and flushes its
        buffers."""
        with LOCK:
            if not libraries.port_open:
                libraries.call(OPEN)
                libraries.port_open = True
            libraries.call(FLUSH)
        return cls(libraries)

    @contextmanager
    def _selected(self, slot: int) -> Iterator[Libraries]:
        with LOCK:
            self._libraries.call(SELECT_SLOT, slot, 1, 0)  # the adapter's constant 1 and 0
            yield self._libraries

    def probe(self, slot: int, quantities: Sequence[Quantity] = ()) -> Optional[List[Any]]:
        with self._selected(slot) as libraries:
            (present,) = libraries.read(CHECK)
            if not present:
                return None
            return [_read(libraries, quantity) for quantity in quantities]

    def read(self, slot: int, quantities: Sequence[Quantity]) -> List[Any]:
        with self._selected(slot) as libraries:
            return [_read(libraries, quantity) for quantity in quantities]

    def write(self, slot: int, quantity: Quantity, value: Union[int, float]) -> None:
        with self._selected(slot) as libraries:
            if quantity.name in DECODER_FLAGS:
                # The library writes the four flags at once: the other three as they are now.
                flags = libraries.read(quantity.read)
                flags[DECODER_FLAGS.index(quantity.name)] = value
                libraries.call(quantity.write, *flags)
            else:
                libraries.call(quantity.write, value)


def _read(libraries: Libraries, quantity: Quantity) -> Any:
    if quantity.read in TEXT_SIZES:
        return libraries.read_text(quantity.read)
    values = libraries.read(quantity.read)
    if quantity.name in DECODER_FLAGS:
        return values[DECODER_FLAGS.index(quantity.name)]
    (value,) = values
    # A text that the library gives as a number is a version word: the firmware's version.
    return version_text(value) if quantity.kind == "text" else value
