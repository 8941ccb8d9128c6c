"""The generated table (ktr7/_quantities.py) against the table the C++ programs use, as the
build's quantity_table_dump prints it: the same quantities in the same order, field by field; and
every quantity in its place in the package's API. (python_generated_table_test compares the whole
file with what the build generates now.)"""

import os
import subprocess
from pathlib import Path

import pytest

from conftest import LIBRARY_DIR

from ktr7 import _device
from ktr7._quantities import QUANTITIES


def dump_program() -> str:
    """The build's quantity_table_dump: named by CTest, else found in the build folder of the
    libraries the tests use (the README's build folder)."""
    dump = os.environ.get("KTR7_QUANTITY_DUMP")
    if dump:
        return dump
    build = Path(LIBRARY_DIR).parent
    found = sorted(build.glob("**/quantity_table_dump"))
    if not found:
        pytest.skip(f"no build to compare with: no quantity_table_dump in {build}")
    return str(found[0])


def dumped_table():
    lines = subprocess.run([dump_program()], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in lines.splitlines():
        name, unit, unit_name, kind, decimals, notation, lower, upper = line.split("\t")
        numbers = int(decimals), notation, float(lower), float(upper)
        rows.append((name, unit, unit_name, kind, *numbers))
    return rows


def test_the_generated_table_matches_the_shared_table():
    assert [tuple(quantity)[:8] for quantity in QUANTITIES] == dumped_table()


def test_every_quantity_has_its_place_in_the_api():
    """A quantity added to the table needs an attribute or a field of a grouped reading."""
    settings = [
        attribute.quantity.name
        for part in (_device.Laser, _device.Detector, _device.Decoder)
        for attribute in vars(part).values()
        if isinstance(attribute, _device._Setting)
    ]
    readings = [_device._UPTIME.name]
    for fields in (_device._HOUSEKEEPING, _device._CLOCKS, _device._IDENTITY):
        readings += fields.values()
    assert sorted(settings) == sorted(q.name for q in QUANTITIES if q.write is not None)
    assert sorted(readings) == sorted(q.name for q in QUANTITIES if q.write is None)
