"""Trend plots of the temperature and the supply voltages over the last minutes (pyqtgraph), which
the operator can pause and export as CSV: exactly the samples the plots show."""

import csv
import datetime
import math
from collections import deque
from typing import Any, Deque, Dict, List, Optional, Tuple

import pyqtgraph
from PyQt5.QtWidgets import QFileDialog, QHBoxLayout, QLabel, QPushButton, QVBoxLayout, QWidget

from ktr7._device import _HOUSEKEEPING

from ._connection import QUANTITY, label

# One sample: when, and the readings it holds by quantity name (a missing reading as None; an
# event brings one reading alone).
Sample = Tuple[float, Dict[str, Any]]

# The plots: the temperature alone, the supplies together; each reading's pen.
_PLOTS = [["temperature"], ["supply.5v", "supply.3v"]]
_PENS = {"temperature": "#c0392b", "supply.5v": "#1f6fb2", "supply.3v": "#2e8b57"}

# The CSV's columns after the time: the readings' fields with their units, as the package's
# Housekeeping names them (supply_5v_V, supply_3v_V, temperature_K).
_COLUMNS = [(f"{field}_{QUANTITY[name].unit}", name) for field, name in _HOUSEKEEPING.items()]


class Trend(QWidget):
    def __init__(self, minutes: float, parent: Optional[QWidget] = None) -> None:
        super().__init__(parent)
        self.window_s = minutes * 60.0
        self._samples: Deque[Sample] = deque()
        self._frozen: Optional[List[Sample]] = None  # what the plots show while paused

        self.pause = QPushButton("Pause")
        self.pause.setObjectName("pause")
        self.pause.setCheckable(True)
        self.pause.setToolTip("Holds the plots; the samples go on being collected")
        self.pause.toggled.connect(self._paused)
        self.export = QPushButton("Export CSV…")
        self.export.setObjectName("export")
        self.export.setToolTip("Writes the samples the plots show to a CSV file")
        self.export.clicked.connect(self._export)
        self.note = QLabel()
        self.note.setObjectName("export-note")

        buttons = QHBoxLayout()
        buttons.addWidget(QLabel(f"Last {minutes:g} minute{'' if minutes == 1 else 's'}"))
        buttons.addStretch()
        buttons.addWidget(self.note)
        buttons.addWidget(self.pause)
        buttons.addWidget(self.export)

        plots = QHBoxLayout()
        self._curves: Dict[str, Any] = {}
        for names in _PLOTS:
            plot = pyqtgraph.PlotWidget(axisItems={"bottom": pyqtgraph.DateAxisItem()})
            plot.setObjectName("plot-" + names[0])
            plot.setBackground("w")
            plot.showGrid(x=True, y=True, alpha=0.3)
            unit = QUANTITY[names[0]].unit
            plot.setLabel("left", unit)
            plot.getAxis("left").enableAutoSIPrefix(False)
            plot.addLegend(offset=(10, 10))
            for name in names:
                # Anti-aliased: pyqtgraph 0.13.1 draws a thick curve without it in segments,
                # which fails while the curve is empty.
                self._curves[name] = plot.plot(
                    name=label(QUANTITY[name]),
                    pen=pyqtgraph.mkPen(_PENS[name], width=2),
                    connect="finite",
                    antialias=True,
                )
            plots.addWidget(plot)

        layout = QVBoxLayout(self)
        layout.setContentsMargins(0, 0, 0, 0)
        layout.addLayout(buttons)
        layout.addLayout(plots)

    def add(self, when: float, readings: Dict[str, Any]) -> None:
        """A sample of some or all of the readings; samples older than the window go."""
        self._samples.append((when, readings))
        while self._samples and self._samples[0][0] < when - self.window_s:
            self._samples.popleft()
        if self._frozen is None:
            self._draw()

    def shown(self) -> List[Sample]:
        """The samples the plots show."""
        return list(self._samples) if self._frozen is None else self._frozen

    def _paused(self, paused: bool) -> None:
        self._frozen = list(self._samples) if paused else None
        self._draw()

    def _draw(self) -> None:
        samples = self.shown()
        for name, curve in self._curves.items():
            times = [when for when, readings in samples if name in readings]
            values = [_plotted(readings[name]) for _, readings in samples if name in readings]
            curve.setData(times, values)

    def _export(self) -> None:
        samples = self.shown()
        path, _ = QFileDialog.getSaveFileName(
            self, "Export the trend as CSV", "ktr7-trend.csv", "CSV files (*.csv)"
        )
        if not path:
            return
        try:
            write_csv(path, samples)
        except OSError as error:
            self.note.setText(f"Not exported: {error}")
            return
        self.note.setText(f"{len(samples)} samples exported to {path}")


def _plotted(value: Any) -> float:
    return math.nan if value is None else value  # a gap in the curve


def write_csv(path: str, samples: List[Sample]) -> None:
    """A row per sample: the local time (ISO 8601 with the UTC offset, to the millisecond) and
    each reading at its resolution, empty where the sample has none."""
    with open(path, "w", newline="") as output:
        writer = csv.writer(output, lineterminator="\n")
        writer.writerow(["time"] + [column for column, _ in _COLUMNS])
        for when, readings in samples:
            stamp = datetime.datetime.fromtimestamp(when).astimezone()
            row = [stamp.isoformat(timespec="milliseconds")]
            for _, name in _COLUMNS:
                value = readings.get(name)
                quantity = QUANTITY[name]
                row.append("" if value is None else f"{value:.{quantity.decimals}f}")
            writer.writerow(row)
