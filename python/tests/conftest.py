"""Test support: the package from this source tree, run against the built libraries on the
simulated adapter, in this process or behind the device server KTR7DS.

The adapter reads its OSTREL_* variables once per process, when it is loaded. Tests of the default
configuration run in this process, whose adapter writes its trace to a file of the session's; a
test that needs another configuration runs a small script in a fresh interpreter (run_script), or
is marked adapter(VARIABLE=value, ...) and runs whole in a fresh interpreter of its own.

The device tests run against both ways to a device (the fixture transport): the libraries in this
process, and a device of KTR7DS through the Tango transport, the server started without a
database on a loopback port against its own simulated adapter (with a trace).
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Dict, List, Optional

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
PACKAGE_ROOT = SOURCE_DIR / "python"
# Set by CTest; by hand, the README's build folder.
LIBRARY_DIR = os.environ.get("KTR7_LIBRARY_DIR") or str(SOURCE_DIR / "build" / "lib")
KTR7DS = os.environ.get("KTR7DS") or str(Path(LIBRARY_DIR).parent / "bin" / "KTR7DS")

# In the fresh interpreter of a test marked adapter(...): its variables, as JSON.
FRESH_ADAPTER = "KTR7_TEST_ADAPTER"

sys.path.insert(0, str(PACKAGE_ROOT))

# pytest-qt would try PyQt6 first; Qt needs no display.
os.environ.setdefault("PYTEST_QT_API", "pyqt5")
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")


def environment(**variables: str) -> Dict[str, str]:
    """This process's environment without the adapter's, the package's and Python's variables, a
    library path or a Tango database; with the built libraries' folder and the variables given."""
    inherited = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith(("OSTREL_", "KTR7_", "PYTHON"))
        and name not in ("LD_LIBRARY_PATH", "TANGO_HOST")
    }
    return {**inherited, "KTR7_LIBRARY_DIR": LIBRARY_DIR, **variables}


def run_script(
    code: str,
    python: str = sys.executable,
    package_root: Optional[Path] = PACKAGE_ROOT,
    cwd: Optional[Path] = None,
    **variables: str,
) -> object:
    """Runs code in a fresh interpreter (python), which imports the package from package_root (or,
    when None, from where it was installed), with the environment of environment(**variables);
    returns the JSON value that the script's last line of output holds."""
    if package_root is not None:
        variables["PYTHONPATH"] = str(package_root)
    done = subprocess.run(
        [python, "-c", code],
        env=environment(**variables),
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, f"script failed:\n{code}\n{done.stderr}"
    return json.loads(done.stdout.splitlines()[-1])


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "several_slots: needs simulated devices in several slots (OSTREL_SIM_SLOT=0,5,9)"
    )
    # Debian 12's Tango client names a numpy alias that numpy deprecates.
    config.addinivalue_line("filterwarnings", "ignore:`np.bool8`:DeprecationWarning")
    config.addinivalue_line(
        "markers",
        "adapter(**variables): the adapter behind the device has these OSTREL_* variables: the "
        "test runs in a fresh interpreter, or its server is started with them",
    )


def adapter_variables(item: pytest.Item) -> Dict[str, str]:
    marker = item.get_closest_marker("adapter")
    return dict(marker.kwargs) if marker else {}


def over_tango(item: pytest.Item) -> bool:
    callspec = getattr(item, "callspec", None)
    return callspec is not None and callspec.params.get("transport") == "tango"


def runs_elsewhere(item: pytest.Item) -> bool:
    """Whether a test marked adapter(...) needs a fresh interpreter: its device is this
    process's, whose adapter is configured otherwise."""
    wanted = adapter_variables(item)
    if not wanted or over_tango(item):
        return False
    return json.loads(os.environ.get(FRESH_ADAPTER) or "null") != wanted


@pytest.hookimpl(tryfirst=True)
def pytest_pyfunc_call(pyfuncitem: pytest.Function) -> Optional[bool]:
    """Runs a test that needs another adapter configuration in a fresh interpreter, whole, with
    its own fixtures there."""
    if not runs_elsewhere(pyfuncitem):
        return None
    variables = adapter_variables(pyfuncitem)
    done = subprocess.run(
        [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q", pyfuncitem.nodeid],
        cwd=pyfuncitem.config.rootpath,
        env=environment(
            PYTHONDONTWRITEBYTECODE="1", **variables, **{FRESH_ADAPTER: json.dumps(variables)}
        ),
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, f"in a fresh interpreter with {variables}:\n{done.stdout}"
    return True


def trace_calls(text: str) -> List[str]:
    """The calls of an adapter trace as "call = result", with " -> answer" where one was
    received; the header, the times and the meanings left out. A last line without its newline
    is one the adapter is still writing (another thread's call, as the panel's refreshes go on):
    it is left for the next read."""
    calls = []
    for line in text[: text.rfind("\n") + 1].splitlines():
        if line.startswith("#") or not line:
            continue
        _, call, result, received = line.split("\t")[:4]
        calls.append(f"{call} = {result}" + (f" -> {received}" if received != "-" else ""))
    return calls


class Trace:
    """The trace of this process's adapter: one line per adapter call (see trace_calls)."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self._mark = 0

    def lines(self) -> List[str]:
        return trace_calls(self.path.read_text()) if self.path.exists() else []

    def mark(self) -> None:
        """Only calls made from now on count for new_lines."""
        self._mark = len(self.lines())

    def new_lines(self) -> List[str]:
        return self.lines()[self._mark :]


@pytest.fixture(scope="session")
def local_trace(tmp_path_factory: pytest.TempPathFactory) -> Trace:
    """This process's adapter configuration (the default one, or a marked test's in its fresh
    interpreter; with a trace); set before the package loads the libraries, at the first test
    that uses the bus."""
    for name in [name for name in os.environ if name.startswith("OSTREL_")]:
        del os.environ[name]
    os.environ.update(json.loads(os.environ.get(FRESH_ADAPTER) or "{}"))
    path = tmp_path_factory.mktemp("adapter") / "trace"
    os.environ["OSTREL_TRACE"] = str(path)
    os.environ["KTR7_LIBRARY_DIR"] = LIBRARY_DIR
    return Trace(path)


@pytest.fixture
def bus(local_trace: Trace):
    import ktr7

    with ktr7.open() as bus:
        yield bus


def free_port() -> int:
    """A TCP port on the loopback address that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """KTR7DS without a database, its one device (slot 0) on a free loopback port, against a
    simulated adapter of its own with the variables given and a trace. Its polling is stopped,
    so that the trace holds only what clients ask for."""

    DEVICE = "lab/ktr7/0"
    START_TIMEOUT_S = 30

    def __init__(self, variables: Dict[str, str], folder: Path) -> None:
        import tango

        self.trace = Trace(folder / "trace")
        self.port = free_port()
        self.address = f"tango://127.0.0.1:{self.port}/{self.DEVICE}#dbase=no"
        self.log = tempfile.TemporaryFile(mode="w+")
        adapter = {**variables, "OSTREL_TRACE": str(self.trace.path)}
        self.process = subprocess.Popen(
            [KTR7DS, "lab", "-nodb", "-dlist", self.DEVICE,
             "-ORBendPoint", f"giop:tcp:127.0.0.1:{self.port}"],
            env=environment(**adapter),
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        proxy = tango.DeviceProxy(self.address)
        deadline = time.monotonic() + self.START_TIMEOUT_S
        while True:
            assert self.process.poll() is None, f"KTR7DS ended at start:\n{self.output()}"
            try:
                proxy.ping()
                break
            except tango.DevFailed:
                assert time.monotonic() < deadline, f"KTR7DS does not answer:\n{self.output()}"
                time.sleep(0.1)
        for attribute in proxy.get_attribute_list():
            if proxy.is_attribute_polled(attribute):
                proxy.stop_poll_attribute(attribute)

    def output(self) -> str:
        self.log.seek(0)
        return self.log.read()

    def stop(self) -> int:
        """Ends the server as Tango servers are ended (SIGTERM); its exit status."""
        self.process.terminate()
        try:
            return self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


@pytest.fixture(scope="session")
def ktr7ds_for(tmp_path_factory: pytest.TempPathFactory):
    """ktr7ds_for(variables) -> Server: one server for each adapter configuration, started when
    first asked for, stopped at the end of the session, which it must survive."""
    if not Path(KTR7DS).is_file():
        pytest.skip(f"KTR7DS is not built (no {KTR7DS}): Tango's C++ library is missing")
    try:
        import tango  # noqa: F401
    except ImportError:
        pytest.skip("no Tango client for Python (Debian: python3-tango)")
    servers: Dict[str, Server] = {}

    def server(variables: Dict[str, str]) -> Server:
        key = json.dumps(variables, sort_keys=True)
        if key not in servers:
            servers[key] = Server(variables, tmp_path_factory.mktemp("ktr7ds"))
        return servers[key]

    yield server
    for started in servers.values():
        status = started.stop()
        assert status == 0, f"KTR7DS ended with status {status}:\n{started.output()}"


@pytest.fixture(params=["library", "tango"])
def transport(request: pytest.FixtureRequest) -> str:
    """The way to the device: the libraries in this process, or KTR7DS over Tango."""
    return request.param


@pytest.fixture
def server(request: pytest.FixtureRequest, ktr7ds_for) -> Server:
    """The server of a test over Tango, with the adapter its marker asks for."""
    return ktr7ds_for(adapter_variables(request.node))


@pytest.fixture
def device(transport: str, request: pytest.FixtureRequest):
    import ktr7

    if transport == "tango":
        return ktr7.tango_device(request.getfixturevalue("server").address)
    return request.getfixturevalue("bus").device(slot=0)


@pytest.fixture
def trace(request: pytest.FixtureRequest) -> Trace:
    """The trace of the adapter behind the test's device: its server's over Tango, else this
    process's."""
    if over_tango(request.node):
        return request.getfixturevalue("server").trace
    return request.getfixturevalue("local_trace")
