"""The two ways to install the package with Debian's Python, which refuses pip installs into the
system: cmake --install into a prefix, and pip into a virtual environment that sees the system's
packages. Neither needs the network."""

import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Tuple

import pytest

from conftest import LIBRARY_DIR, PACKAGE_ROOT, run_script

# Where the package and its libraries came from, and that they work.
USE = """
import importlib.metadata, json, ktr7
from ktr7 import _library
files = _library.load().files
with ktr7.open() as bus:
    slots = bus.scan()
print(json.dumps([ktr7.__file__, files, importlib.metadata.version("ktr7") if METADATA else None,
                  ktr7.library_version(), slots]))
"""


def build_settings() -> Tuple[str, str, str]:
    """CMake, the build folder and the package's folder below the prefix: from CTest, else from
    the CMake cache of the build folder the tests take the libraries from."""
    names = ("KTR7_CMAKE", "KTR7_BUILD_DIR", "KTR7_PYTHON_INSTALL_DIR")
    if all(os.environ.get(name) for name in names):
        return tuple(os.environ[name] for name in names)
    build = Path(LIBRARY_DIR).parent
    cache = build / "CMakeCache.txt"
    if not cache.is_file():
        pytest.skip(f"no build to install: no {cache}")
    entries = dict(
        (line.partition(":")[0], line.partition("=")[2])
        for line in cache.read_text().splitlines()
        if "=" in line and not line.startswith(("#", "//"))
    )
    return entries["CMAKE_COMMAND"], str(build), entries["KTR7_PYTHON_INSTALL_DIR"]


def test_cmake_install_into_a_prefix_that_is_moved_afterwards(tmp_path):
    cmake, build, site_folder = build_settings()
    subprocess.run(
        [cmake, "--install", build, "--prefix", str(tmp_path / "first")],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    prefix = tmp_path / "prefix"
    (tmp_path / "first").rename(prefix)  # the package finds the libraries relative to itself

    site = prefix / site_folder
    installed = {path.name for path in (site / "ktr7").iterdir()}
    assert {"_installed.py", "py.typed"} <= installed and "__pycache__" not in installed
    # The panel's command finds its package relative to itself.
    usage = subprocess.run(
        [str(prefix / "bin" / "ktr7-panel"), "--help"],
        env={"PATH": os.environ["PATH"]},
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    assert usage.startswith("usage: ktr7-panel ")
    package, files, _, version, slots = run_script(
        USE.replace("METADATA", "False"), package_root=site, cwd=tmp_path, KTR7_LIBRARY_DIR=""
    )
    assert Path(package).parent == site / "ktr7"
    assert all(Path(file).parent.parent == prefix for file in files)  # prefix/lib/...
    assert (version, slots) == ("1.20", [0])


def test_pip_install_into_a_virtual_environment(tmp_path):
    # From a copy: pip builds in the folder it installs from.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_ROOT, source, ignore=shutil.ignore_patterns("__pycache__", "tests"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    subprocess.run(
        [python, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
         str(source)],
        check=True,
        env={**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1", "PIP_NO_CACHE_DIR": "1"},
    )
    package, files, metadata, version, slots = run_script(
        USE.replace("METADATA", "True"), python=python, package_root=None, cwd=tmp_path
    )
    assert Path(package).is_relative_to(venv) and (venv / "bin" / "ktr7-panel").is_file()
    assert all(Path(file).parent == Path(LIBRARY_DIR).resolve() for file in files)
    assert metadata == os.environ.get("KTR7_PROJECT_VERSION", metadata)
    assert (version, slots) == ("1.20", [0])
