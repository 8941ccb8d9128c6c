"""Test support: the package from this source tree, run against the built libraries on the
simulated adapter.

The adapter reads its OSTREL_* variables once per process, when it is loaded. Tests of the default
configuration run in this process, whose adapter writes its trace to a file of the session's; a
test that needs another configuration runs a small script in a fresh interpreter (run_script).
"""

import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Dict, List, Optional

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
PACKAGE_ROOT = SOURCE_DIR / "python"
# Set by CTest; by hand, the README's build folder.
LIBRARY_DIR = os.environ.get("KTR7_LIBRARY_DIR") or str(SOURCE_DIR / "build" / "lib")

sys.path.insert(0, str(PACKAGE_ROOT))


def environment(**variables: str) -> Dict[str, str]:
    """This process's environment without the adapter's, the package's and Python's variables or a
    library path; with the built libraries' folder and the variables given."""
    inherited = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith(("OSTREL_", "KTR7_", "PYTHON")) and name != "LD_LIBRARY_PATH"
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


def trace_calls(text: str) -> List[str]:
    """The calls of an adapter trace as "call = result", with " -> answer" where one was
    received; the header, the times and the meanings left out."""
    calls = []
    for line in text.splitlines():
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
def trace(tmp_path_factory: pytest.TempPathFactory) -> Trace:
    """This process's adapter configuration (the default one, with a trace); set before the
    package loads the libraries, at the first test that uses the bus."""
    for name in [name for name in os.environ if name.startswith("OSTREL_")]:
        del os.environ[name]
    path = tmp_path_factory.mktemp("adapter") / "trace"
    os.environ["OSTREL_TRACE"] = str(path)
    os.environ["KTR7_LIBRARY_DIR"] = LIBRARY_DIR
    return Trace(path)


@pytest.fixture
def bus(trace: Trace):
    import ktr7

    with ktr7.open() as bus:
        yield bus


@pytest.fixture
def device(bus):
    return bus.device(slot=0)
