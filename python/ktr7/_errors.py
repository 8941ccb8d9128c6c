"""The package's exceptions. Each keeps its constructor's arguments in ``args``, so that it can be
pickled (handed between processes) and rebuilt unchanged."""

from typing import Sequence

from ._quantities import FAILURE_LINE


class Error(Exception):
    """Base class of every error this package raises for the device, the adapter or the libraries.

    Raised as itself for a call on a closed :class:`~ktr7.Bus` (or a device of it) and for an
    invalid calling-convention setting."""


class AdapterError(Error):
    """A library call returned a non-zero result.

    Attributes: ``function``, the failed library function's name (``"KTR_7_GetLaserIntensity"``,
    ``"Ostrel_Open"``); ``result``, its non-zero result code, unchanged (over Tango too: the
    device server passes all four on); ``message`` and ``io_message``, the adapter's error text
    and I/O error text, fetched right after the failure (the I/O text first). ``str()``
    gives KTR-7-Test's error line without its line end:
    ``Error at <function>: <message>, I/O Error Message: <io_message>``."""

    def __init__(self, function: str, result: int, message: str, io_message: str) -> None:
        super().__init__(function, result, message, io_message)
        self.function = function
        self.result = result
        self.message = message
        self.io_message = io_message

    def __str__(self) -> str:
        return FAILURE_LINE.format(
            function=self.function, message=self.message, io_message=self.io_message
        )


class NotFoundError(Error):
    """No KTR-7 answers at the QMB slot ``slot`` (0 to 255): no device there, or another kind."""

    def __init__(self, slot: int) -> None:
        super().__init__(slot)
        self.slot = slot

    def __str__(self) -> str:
        return f"No KTR-7 answers at QMB slot {self.slot}"


class LibraryError(Error):
    """The device library or the adapter library could not be loaded, or has a major version
    other than 1. ``searched`` lists each place looked at, with what was found there."""

    def __init__(self, problem: str, searched: Sequence[str]) -> None:
        super().__init__(problem, tuple(searched))
        self.problem = problem
        self.searched = tuple(searched)

    def __str__(self) -> str:
        return "\n  ".join([f"{self.problem}; searched:", *self.searched])
