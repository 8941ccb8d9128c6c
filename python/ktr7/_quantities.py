"""The KTR-7's quantities: names, units, kinds, resolutions and the ranges a setting accepts.

A copy of the device tools' shared quantity table (``quantities/quantities.h``), so that the
package installs without a build; ``tests/test_quantity_table.py`` compares the two row by row.
The ranges are the operator's, narrower than what the device library would clamp to: a value
outside them is a typing error and is refused, never clamped.
"""

from typing import Dict, NamedTuple, Tuple


class Quantity(NamedTuple):
    name: str  # "laser.intensity"
    unit: str  # the unit's symbol: "%", "deg", "V", "K", "Hz", "s"; "" for none
    unit_name: str  # the unit in words: "percent", "volts", ...
    kind: str  # "flag" (False or True), "integer", "real" or "text"
    decimals: int  # resolution: digits after the decimal point that the device tells apart
    notation: str  # "read-only"; for a setting "integral" (whole numbers) or "decimal"
    lower: float  # a setting's accepted range, both bounds included (0 for read-only ones)
    upper: float


# fmt: off
QUANTITIES: Tuple[Quantity, ...] = (
    Quantity("laser.state",            "",    "flag",        "flag",    0, "integral",  0,    1),
    Quantity("laser.intensity",        "%",   "percent",     "real",    1, "decimal",   1,    100),
    Quantity("laser.duty-cycle",       "%",   "percent",     "real",    1, "decimal",   1,    99),
    Quantity("laser.phase",            "deg", "degrees",     "integer", 0, "integral",  -180, 180),
    Quantity("detector.amplification", "",    "factor",      "real",    1, "decimal",   1,    100),
    Quantity("decoder.x.plain",        "",    "flag",        "flag",    0, "integral",  0,    1),
    Quantity("decoder.x.swapped",      "",    "flag",        "flag",    0, "integral",  0,    1),
    Quantity("decoder.y.plain",        "",    "flag",        "flag",    0, "integral",  0,    1),
    Quantity("decoder.y.swapped",      "",    "flag",        "flag",    0, "integral",  0,    1),
    Quantity("supply.5v",              "V",   "volts",       "real",    3, "read-only", 0,    0),
    Quantity("supply.3v",              "V",   "volts",       "real",    3, "read-only", 0,    0),
    Quantity("temperature",            "K",   "kelvin",      "real",    2, "read-only", 0,    0),
    Quantity("clock.cpu",              "Hz",  "hertz",       "integer", 0, "read-only", 0,    0),
    Quantity("clock.peripheral",       "Hz",  "hertz",       "integer", 0, "read-only", 0,    0),
    Quantity("clock.adc",              "Hz",  "hertz",       "integer", 0, "read-only", 0,    0),
    Quantity("clock.dac",              "Hz",  "hertz",       "integer", 0, "read-only", 0,    0),
    Quantity("clock.memory",           "Hz",  "hertz",       "integer", 0, "read-only", 0,    0),
    Quantity("uptime",                 "s",   "seconds",     "real",    3, "read-only", 0,    0),
    Quantity("firmware.version",       "",    "major.minor", "text",    0, "read-only", 0,    0),
    Quantity("firmware.date",          "",    "text",        "text",    0, "read-only", 0,    0),
    Quantity("product.id",             "",    "text",        "text",    0, "read-only", 0,    0),
    Quantity("product.number",         "",    "number",      "integer", 0, "read-only", 0,    0),
)
# fmt: on

_BY_NAME: Dict[str, Quantity] = {quantity.name: quantity for quantity in QUANTITIES}


def quantity(name: str) -> Quantity:
    """The quantity of that name (KeyError for an unknown name)."""
    return _BY_NAME[name]
