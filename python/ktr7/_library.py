"""Finding and loading the adapter library and the device library, and calling them.

Both are loaded once per process, the adapter library first, so that the device library uses the
very file found for it. Each library is looked for in this order; the first place that holds its
file wins:

1. the folder named by the environment variable ``KTR7_LIBRARY_DIR``;
2. the library folder of the installation prefix, when ``cmake --install`` installed this package
   (the install writes the folder's path, relative to the package, into ``_installed.py``);
3. the system's loader, by file name (``LD_LIBRARY_PATH``, the loader's cache, the standard
   folders; on Windows the folders that Python lets DLLs come from).

The functions bound, with their types, and the major version each library must have come from the
generated table (``_quantities.py``).

Every call runs under ``LOCK``, one lock per process: the adapter keeps one selected slot,
one read transaction and the texts of the last failure for all its callers.
"""

import ctypes
import os
import sys
import threading
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple

from ._errors import AdapterError, Error, LibraryError
from ._quantities import (
    ADAPTER_LIBRARY,
    DEVICE_LIBRARY,
    FAILURE_TEXTS,
    FLUSH,
    OPEN,
    TEXT_SIZES,
    VERSION_TEXT,
    Library,
)

LOCK = threading.RLock()

_ON_WINDOWS = sys.platform == "win32"


class _LibraryFile(NamedTuple):
    description: str
    file_name: str
    # The accepted major version, the function that gives the version word and the functions this
    # package calls with their types, from the generated table.
    library: Library


_ADAPTER = _LibraryFile(
    "the adapter library", "Ostrel.dll" if _ON_WINDOWS else "libOstrel.so.1", ADAPTER_LIBRARY
)
_DEVICE = _LibraryFile(
    "the device library", "KTR-7.dll" if _ON_WINDOWS else "libKTR-7.so.1", DEVICE_LIBRARY
)

# After any other failed call the adapter's buffers are flushed, as KTR-7-Test does: the next
# call starts from empty buffers. A failed open has no port to flush, and a failed flush is not
# tried again.
_NOT_FLUSHED_AFTER_FAILURE = (OPEN, FLUSH)


def _text(raw: Optional[bytes]) -> str:
    """An adapter text in the host's terms (file names, system messages): UTF-8, never failing."""
    return (raw or b"").decode("utf-8", "replace")


def major_version(word: int) -> int:
    """The major version of a version word: its high byte."""
    return word >> 8


def version_text(word: int) -> str:
    """A version word (high byte major, low byte minor) as "major.minor": 0x0114 is "1.20"."""
    return VERSION_TEXT % (major_version(word), word & 0xFF)


class Libraries:
    """The two loaded libraries, their functions by name, and whether the port has been opened."""

    def __init__(self, files: Tuple[str, str], functions: Dict[str, Callable[..., Any]]) -> None:
        self.files = files  # the adapter library's and the device library's path or name
        self._functions = functions
        self.port_open = False

    def raw(self, function: str, *args: Any) -> Any:
        """The function's own result, nothing checked."""
        return self._functions[function](*args)

    def call(self, function: str, *args: Any) -> None:
        """Calls a function that returns a result code. A non-zero result raises AdapterError with
        the adapter's texts, fetched at once in the host's order; the buffers are then flushed.
        The caller holds LOCK, so no other call comes in between."""
        result = self._functions[function](*args)
        if result == 0:
            return
        texts = {field: _text(self._functions[text]()) for field, text in FAILURE_TEXTS}
        if function not in _NOT_FLUSHED_AFTER_FAILURE:
            self._functions[FLUSH]()
        raise AdapterError(function, result, texts["message"], texts["io_message"])

    def read(self, function: str) -> List[Any]:
        """Calls a function whose arguments are all out-values; returns their values."""
        values = [argtype._type_() for argtype in self._functions[function].argtypes]
        self.call(function, *(ctypes.byref(value) for value in values))
        return [value.value for value in values]

    def read_text(self, function: str) -> str:
        """Calls a function that fills a text buffer (its size from TEXT_SIZES); returns the
        text."""
        buffer = ctypes.create_string_buffer(TEXT_SIZES[function])
        self.call(function, buffer)
        # The device's texts are 8-bit characters: every byte is kept, as the same character.
        return buffer.value.decode("latin-1")


_loaded: Optional[Libraries] = None


def load() -> Libraries:
    """The libraries, loaded and checked at the first call (again after a failed attempt)."""
    global _loaded
    with LOCK:
        if _loaded is None:
            _loaded = _load()
        return _loaded


def _installed_library_dir() -> Optional[str]:
    try:
        from ._installed import LIBRARY_DIR  # written by cmake --install only
    except ImportError:
        return None
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_DIR))


def _folders() -> List[Tuple[str, str]]:
    """The folders searched before the system's loader: (how the folder was chosen, folder)."""
    folders = []
    if os.environ.get("KTR7_LIBRARY_DIR"):
        folders.append(("KTR7_LIBRARY_DIR", os.environ["KTR7_LIBRARY_DIR"]))
    installed = _installed_library_dir()
    if installed:
        folders.append(("the installed package's library folder", installed))
    return folders


def _loader_class(variable: str, default: str) -> Any:
    """ctypes.CDLL, or on Windows ctypes.WinDLL for DLLs built with __stdcall. Only 32-bit Windows
    tells the two apart; this cannot be tested on Linux."""
    if not _ON_WINDOWS:
        return ctypes.CDLL
    convention = os.environ.get(variable, default)
    if convention not in ("cdecl", "stdcall"):
        raise Error(f"{variable}={convention!r}: cdecl or stdcall")
    return ctypes.WinDLL if convention == "stdcall" else ctypes.CDLL  # type: ignore[attr-defined]


def _open_library(file: _LibraryFile, loader: Any) -> Tuple[str, Dict[str, Callable[..., Any]]]:
    """Finds and loads one library, binds its functions and checks its version; returns its path
    (or the name the system's loader found) and the functions."""
    searched: List[str] = []  # each place looked at, with what was found there
    path = None
    for chosen_by, folder in _folders():
        candidate = os.path.abspath(os.path.join(folder, file.file_name))
        if os.path.isfile(candidate):
            searched.append(f"{chosen_by} ({folder}): {file.file_name} found")
            path = candidate
            break
        searched.append(f"{chosen_by} ({folder}): no {file.file_name}")
    name = path or file.file_name
    try:
        handle = loader(name)
    except OSError as error:
        if path is None:
            searched.append(f"the system's loader: {error}")
            raise LibraryError(f"{file.description} {name} was not found", searched) from None
        problem = f"{file.description} {name} cannot be loaded: {error}"
        raise LibraryError(problem, searched) from None
    if path is None:
        searched.append(f"the system's loader: {name} found")
    bound = {}
    for function_name, (result_type, argument_types) in file.library.functions.items():
        try:
            function = getattr(handle, function_name)
        except AttributeError:
            raise LibraryError(
                f"{file.description} {name} lacks {function_name}", searched
            ) from None
        function.restype = result_type
        function.argtypes = argument_types
        bound[function_name] = function
    version = bound[file.library.version]()
    if major_version(version) != file.library.accepted_major:
        raise LibraryError(
            f"{file.description} {name} has version {version_text(version)}, "
            f"major version {file.library.accepted_major} is needed",
            searched,
        )
    return name, bound


def _load() -> Libraries:
    # The adapter library's convention may differ from the device library's (the real adapter's
    # is whatever it was built with); it follows the device library's unless set on its own.
    device_convention = os.environ.get("KTR7_CALLING_CONVENTION", "cdecl")
    adapter_loader = _loader_class("KTR7_OSTREL_CALLING_CONVENTION", device_convention)
    device_loader = _loader_class("KTR7_CALLING_CONVENTION", "cdecl")
    adapter_file, adapter = _open_library(_ADAPTER, adapter_loader)
    device_file, device = _open_library(_DEVICE, device_loader)
    return Libraries((adapter_file, device_file), {**adapter, **device})
