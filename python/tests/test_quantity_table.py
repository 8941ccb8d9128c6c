"""The package's copy of the quantity table against the table the C++ programs use, as the build's
quantity_table_dump prints it: the same quantities in the same order, field by field."""

import os
import subprocess

import pytest

from ktr7._quantities import QUANTITIES, Quantity


def dumped_table():
    dump = os.environ.get("KTR7_QUANTITY_DUMP")
    if not dump:
        pytest.skip("KTR7_QUANTITY_DUMP names no quantity_table_dump (set by CTest)")
    lines = subprocess.run([dump], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in lines.splitlines():
        name, unit, unit_name, kind, decimals, notation, lower, upper = line.split("\t")
        numbers = int(decimals), notation, float(lower), float(upper)
        rows.append(Quantity(name, unit, unit_name, kind, *numbers))
    return rows


def test_the_copy_matches_the_shared_table():
    assert list(QUANTITIES) == dumped_table()
