"""The KTR-7 laser-and-detector device from Python, through the device library (libKTR-7) and the
Ostrel adapter library (libOstrel), loaded with ctypes.

::

    import ktr7

    print(ktr7.library_version())            # "1.20"
    with ktr7.open() as bus:                 # opens the adapter's port and flushes its buffers
        print(bus.scan())                    # QMB slots where a KTR-7 answers: [0, 5]
        dev = bus.device(slot=0)             # ktr7.NotFoundError when no KTR-7 answers there
        dev.laser.enabled = True
        dev.laser.intensity = 55.0           # percent, 1 to 100
        print(dev.housekeeping())            # volts and kelvin; None where the device has none

    dev = ktr7.tango_device("lab/ktr7/0")    # the same through the device server KTR7DS

The contract:

* Settings take the ranges KTR-7-Test accepts (laser intensity 1 to 100 %, duty cycle 1 to 99 %,
  phase -180 to 180 degrees, detector amplification 1 to 100, flags True or False). A value
  outside its range (one too large for a float too), NaN or an infinity raises ValueError and a
  value of another type TypeError; nothing is sent then (the device library itself would clamp
  silently). Readings come back at the device's resolution (50.0, not 49.99999923706055).
* An attribute that a device or its parts do not have raises AttributeError, when read and when
  set: ``dev.laser.intensty = 5`` is refused, not kept. :meth:`Bus.device` takes slot 0 when
  given none, as the other tools here do.
* Every failed library call raises :class:`AdapterError`, which carries the function's name, its
  result and the adapter's two error texts; the adapter's buffers are flushed after it, as
  KTR-7-Test does. :class:`NotFoundError`, :class:`LibraryError` and :class:`AdapterError`
  derive from :class:`Error`.
* Threads: a device selects its slot before each call, and each call with its slot selection (a
  decoder flag's read-modify-write, the error texts after a failure) runs under one lock per
  process, so devices can be used from several threads at once. Calls from the same process
  that bypass this package (the C libraries called directly) are not covered by the lock.
* The port is opened by the first :func:`open` of the process and stays open (the adapter has no
  close); each :func:`open` flushes the adapter's buffers. Leaving the ``with`` block makes no
  adapter call and marks the :class:`Bus` closed: later calls on it raise :class:`Error`.
* The libraries are loaded at the first :func:`library_version` or :func:`open`, looked for in
  this order: the folder in the environment variable ``KTR7_LIBRARY_DIR``; the installation
  prefix's library folder when ``cmake --install`` installed this package; the system's loader.
  A library that is not found, or whose major version is not 1, raises :class:`LibraryError`,
  which lists what was searched. On Windows the files are ``Ostrel.dll`` and ``KTR-7.dll``;
  ``KTR7_CALLING_CONVENTION=stdcall`` (and ``KTR7_OSTREL_CALLING_CONVENTION`` for the adapter's
  DLL alone) says they were built with __stdcall.
* The adapter reads its own settings (the ``OSTREL_*`` variables) once, when it is loaded.
* Over Tango, :func:`tango_device` gives a :class:`Device` of the device server KTR7DS, with the
  same attributes, readings, checks and exceptions; the server owns the adapter, so there is no
  :class:`Bus` and no scan. Readings come at the server's resolution (the uptime to the
  millisecond). Only this function imports ``tango`` (Debian: python3-tango).
"""

from ._device import Bus, Clocks, Decoder, Detector, Device, Housekeeping, Identity, Laser
from ._device import served_device as _served_device
from ._errors import AdapterError, Error, LibraryError, NotFoundError
from ._library import load as _load
from ._library import version_text as _version_text
from ._quantities import DEVICE_LIBRARY as _DEVICE_LIBRARY
from ._transport import LibraryTransport as _LibraryTransport

__version__ = "1.20"

__all__ = [
    "AdapterError",
    "Bus",
    "Clocks",
    "Decoder",
    "Detector",
    "Device",
    "Error",
    "Housekeeping",
    "Identity",
    "Laser",
    "LibraryError",
    "NotFoundError",
    "library_version",
    "open",
    "tango_device",
]


def library_version() -> str:
    """The device library's version as "major.minor" ("1.20"). Makes no adapter call; loads the
    libraries (raises :class:`LibraryError` when they cannot be loaded)."""
    return _version_text(_load().raw(_DEVICE_LIBRARY.version))


def open() -> Bus:  # noqa: A001 - ktr7.open() as the package's entry, like io.open
    """Opens the adapter's port (at the first call of the process) and flushes the adapter's
    buffers; returns the :class:`Bus`, to be used as a context manager.

    Raises :class:`LibraryError` when the libraries cannot be loaded and :class:`AdapterError`
    when the open or the flush fails."""
    return Bus(_LibraryTransport.open(_load()))


def tango_device(name: str) -> Device:
    """The KTR-7 behind a device of the device server KTR7DS, with its identity read: by its name
    in the Tango database that ``TANGO_HOST`` names (``"lab/ktr7/0"``), or at the server's
    address without a database (``"tango://HOST:PORT/lab/ktr7/0#dbase=no"``).

    Its ``slot`` is the server device's ``Slot`` property where a database tells it, else None.
    Raises :class:`Error` when Tango's Python client is missing or the server or the database
    does not answer, :class:`NotFoundError` when no KTR-7 answers at the server device's slot,
    :class:`AdapterError` when a library call fails in the server."""
    try:
        from ._tango import TangoTransport
    except ImportError as missing:
        problem = f"a Tango device needs Tango's Python client (python3-tango): {missing}"
        raise Error(problem) from None
    transport = TangoTransport(name)
    return _served_device(name, transport, transport.slot())


# The classes show as ktr7.Error, ktr7.Device, ... in tracebacks and representations.
for _name in __all__:
    if isinstance(globals()[_name], type):
        globals()[_name].__module__ = __name__
del _name
