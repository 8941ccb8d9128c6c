"""What the command line names: a slot of the local adapter, or a device of the device server."""

from typing import NamedTuple, Optional

from ktr7._quantities import FIRST_SLOT, LAST_SLOT


class Target(NamedTuple):
    """A device the panel shows in a tab of its own."""

    slot: Optional[int]  # a QMB slot of the local adapter; None for a Tango device
    name: Optional[str]  # the Tango device's name or URL; None for the local adapter

    @property
    def over_tango(self) -> bool:
        return self.name is not None

    @property
    def events(self) -> bool:
        """Whether the device's server has a database: Tango 9.3's events without one stop after
        12 s, so only those with one are subscribed to."""
        return self.name is not None and "#dbase=no" not in self.name

    @property
    def title(self) -> str:
        if self.name is None:
            return f"Slot {self.slot}"
        # A URL's device name with its server's address, without the scheme and the option.
        return self.name.replace("tango://", "").replace("#dbase=no", "")


def parse_target(text: str) -> Target:
    """A command-line argument: a number is a slot of the local adapter (0 to 255), a name with
    slashes a Tango device (lab/ktr7/0, or tango://HOST:PORT/lab/ktr7/0#dbase=no). ValueError
    for anything else."""
    if text.isdigit():
        slot = int(text)
        if not FIRST_SLOT <= slot <= LAST_SLOT:
            raise ValueError(f"slot {text} is not a QMB slot ({FIRST_SLOT} to {LAST_SLOT})")
        return Target(slot, None)
    if "/" in text:
        return Target(None, text)
    raise ValueError(
        f"{text!r} is neither a QMB slot ({FIRST_SLOT} to {LAST_SLOT}) nor a Tango device name"
    )
