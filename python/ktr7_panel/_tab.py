"""One device's tab: its state with the state's text, its readings with their units, its
identification, its settings and the trend plots.

The calls to the device run in a thread of the tab's own, so that a slow bus or a server that does
not answer (Tango's calls wait 3 s) never holds up the window. A refresh is asked for at every
tick of the tab's timer unless the last one is still under way, and at once after a write.
"""

import time
from typing import Any, Dict, Optional

from PyQt5.QtCore import QObject, QThread, QTimer, pyqtSignal, pyqtSlot
from PyQt5.QtWidgets import (
    QFormLayout,
    QGridLayout,
    QGroupBox,
    QHBoxLayout,
    QLabel,
    QMessageBox,
    QPushButton,
    QVBoxLayout,
    QWidget,
)

import ktr7

from ._connection import (
    CLOCKS,
    HOUSEKEEPING,
    IDENTITY,
    QUANTITY,
    SETTINGS,
    UPTIME,
    Connection,
    LocalConnection,
    Setting,
    Snapshot,
    TangoConnection,
    label,
    outside,
    with_unit,
)
from ._controls import FlagBox, SettingField
from ._targets import Target
from ._trend import Trend

# The flags' check boxes; the quantities' descriptions are their tool tips.
_FLAG_TEXTS = {
    "laser.state": "Laser on",
    "decoder.x.plain": "X plain",
    "decoder.x.swapped": "X swapped",
    "decoder.y.plain": "Y plain",
    "decoder.y.swapped": "Y swapped",
}
# Before the device has answered once.
UNKNOWN = "UNKNOWN"
_STATE_COLOURS = {"ON": "#2e8b57", "ALARM": "#e67e22", "FAULT": "#c0392b"}
_ALARM_STYLE = "color: #c0392b; font-weight: bold"


class _Worker(QObject):
    """The device's calls, in the tab's thread: each ends in one of the signals."""

    refreshed = pyqtSignal(object)  # Snapshot
    refresh_failed = pyqtSignal(str)  # the error line
    written = pyqtSignal(object)  # Setting
    write_failed = pyqtSignal(object, str)  # Setting, the error line
    refused = pyqtSignal(str)  # the package's text of a refused value
    arrived = pyqtSignal(str, object, float)  # an event: quantity name, value, time

    def __init__(self, connection: Connection) -> None:
        super().__init__()
        self.connection = connection
        # From Tango's event thread: the signal takes the value to the window's thread.
        connection.subscribe(lambda name, value, when: self.arrived.emit(name, value, when))

    # An error of the panel's own still ends the call, so that the tab goes on refreshing; it is
    # raised on for sys.excepthook to report.

    @pyqtSlot()
    def refresh(self) -> None:
        try:
            snapshot = self.connection.refresh()
        except ktr7.Error as error:
            self.refresh_failed.emit(str(error))
            return
        except Exception as error:
            self.refresh_failed.emit(f"{type(error).__name__}: {error}")
            raise
        self.refreshed.emit(snapshot)

    @pyqtSlot(object, object)
    def write(self, setting: Setting, value: Any) -> None:
        try:
            self.connection.write(setting, value)
        except ktr7.Error as error:
            self.write_failed.emit(setting, str(error))
            return
        except (ValueError, TypeError) as refusal:
            self.refused.emit(str(refusal))
            return
        except Exception as error:
            self.write_failed.emit(setting, f"{type(error).__name__}: {error}")
            raise
        self.written.emit(setting)


def confirm_laser_on(parent: QWidget, title: str) -> bool:
    answer = QMessageBox.question(
        parent,
        "Switch the laser on?",
        f"Switch the laser of {title} on?",
        QMessageBox.Yes | QMessageBox.No,
        QMessageBox.No,
    )
    return answer == QMessageBox.Yes


class DeviceTab(QWidget):
    # The state and its text at every change, for whoever watches.
    state_changed = pyqtSignal(str, str)

    _refresh = pyqtSignal()
    _write = pyqtSignal(object, object)

    def __init__(
        self, target: Target, interval_s: float, minutes: float, parent: Optional[QWidget] = None
    ) -> None:
        super().__init__(parent)
        self.target = target
        if target.name is not None:
            connection: Connection = TangoConnection(target.name, target.events)
        else:
            assert target.slot is not None
            connection = LocalConnection(target.slot)
        self.connection = connection
        self._busy = False  # a refresh is under way
        self._limits: Dict[str, Any] = {}
        self.state = UNKNOWN

        self._build(minutes)

        self._thread = QThread(self)
        self._worker = _Worker(connection)
        self._worker.moveToThread(self._thread)
        self._refresh.connect(self._worker.refresh)
        self._write.connect(self._worker.write)
        self._worker.refreshed.connect(self._refreshed)
        self._worker.refresh_failed.connect(self._refresh_failed)
        self._worker.written.connect(self._written)
        self._worker.write_failed.connect(self._write_failed)
        self._worker.refused.connect(self._refused)
        self._worker.arrived.connect(self._event)
        self._thread.start()

        self._timer = QTimer(self)
        self._timer.setInterval(round(interval_s * 1000))
        self._timer.timeout.connect(self.refresh)
        self._timer.start()
        QTimer.singleShot(0, self.refresh)

    # The widgets.

    def _build(self, minutes: float) -> None:
        self.state_label = QLabel(UNKNOWN)
        self.state_label.setObjectName("state")
        self.state_label.setMinimumWidth(90)
        self.status = QLabel(f"Waiting for the first answer of {self.target.title}")
        self.status.setObjectName("status")
        self.status.setWordWrap(True)
        self._show_state(UNKNOWN, self.status.text())
        self.last_error = QLabel("none")
        self.last_error.setObjectName("last-error")
        self.last_error.setWordWrap(True)
        header = QGridLayout()
        header.addWidget(QLabel("State"), 0, 0)
        header.addWidget(self.state_label, 0, 1)
        header.addWidget(self.status, 0, 2)
        header.addWidget(QLabel("Last error"), 1, 0)
        header.addWidget(self.last_error, 1, 1, 1, 2)
        header.setColumnStretch(2, 1)

        self.readings: Dict[str, QLabel] = {}
        readings = self._form("Readings", HOUSEKEEPING + [UPTIME] + CLOCKS)
        identification = self._form("Identification", IDENTITY)

        self.fields: Dict[str, SettingField] = {}
        self.flags: Dict[str, FlagBox] = {}
        settings = QGroupBox("Settings")
        grid = QGridLayout(settings)
        decoder = QGroupBox("Decoder")
        decoder_grid = QGridLayout(decoder)
        for setting in SETTINGS:
            name = setting.quantity.name
            if setting.quantity.kind == "flag":
                box = FlagBox(setting, _FLAG_TEXTS[name])
                box.clicked.connect(lambda checked, box=box: self._flag_clicked(box, checked))
                self.flags[name] = box
                if setting.part == "decoder":
                    count = decoder_grid.count()
                    decoder_grid.addWidget(box, count // 2, count % 2)
                else:
                    grid.addWidget(box, grid.rowCount(), 0, 1, 4)
                continue
            field = SettingField(setting)
            field.applied.connect(lambda value, field=field: self._apply(field.setting, value))
            field.refused.connect(self._refused)
            apply = QPushButton("Apply")
            apply.setObjectName("apply-" + name)
            apply.clicked.connect(field.apply)
            self.fields[name] = field
            row = grid.rowCount()
            grid.addWidget(QLabel(label(setting.quantity)), row, 0)
            grid.addWidget(field, row, 1)
            grid.addWidget(QLabel(setting.quantity.unit), row, 2)
            grid.addWidget(apply, row, 3)
        grid.addWidget(decoder, grid.rowCount(), 0, 1, 4)
        grid.setColumnStretch(1, 1)
        self.message = QLabel()
        self.message.setObjectName("message")
        self.message.setWordWrap(True)
        grid.addWidget(self.message, grid.rowCount(), 0, 1, 4)
        grid.setRowStretch(grid.rowCount(), 1)

        self.trend = Trend(minutes)

        left = QVBoxLayout()
        left.addWidget(readings)
        left.addWidget(identification)
        columns = QHBoxLayout()
        columns.addLayout(left, 1)
        columns.addWidget(settings, 1)
        layout = QVBoxLayout(self)
        layout.addLayout(header)
        layout.addLayout(columns)
        layout.addWidget(self.trend, 1)

    def _form(self, title: str, quantities: list) -> QGroupBox:
        group = QGroupBox(title)
        form = QFormLayout(group)
        for quantity in quantities:
            value = QLabel("")
            value.setObjectName(quantity.name)
            value.setToolTip(quantity.description)
            self.readings[quantity.name] = value
            form.addRow(label(quantity), value)
        return group

    # Refreshing.

    def refresh(self) -> None:
        if not self._busy:
            self._busy = True
            self._refresh.emit()

    def _refreshed(self, snapshot: Snapshot) -> None:
        self._busy = False
        self._limits = snapshot.limits
        for name, value in snapshot.values.items():
            self._show_value(name, value)
        if not self.connection.events:
            self.trend.add(
                snapshot.time, {quantity.name: snapshot.values[quantity.name]
                                for quantity in HOUSEKEEPING}
            )
        self._show_state(snapshot.state, snapshot.status)

    def _refresh_failed(self, text: str) -> None:
        self._busy = False
        self._failed(text)

    def _failed(self, text: str) -> None:
        """FAULT with the error line; the line stays as the last error once the device answers
        again."""
        self._show_state("FAULT", text)
        self.last_error.setText(f"{time.strftime('%H:%M:%S')}  {text}")

    def _event(self, name: str, value: Any, when: float) -> None:
        self._show_value(name, value)
        if name in (quantity.name for quantity in HOUSEKEEPING):
            self.trend.add(when, {name: value})

    def _show_value(self, name: str, value: Any) -> None:
        if name in self.readings:
            reading = self.readings[name]
            reading.setText(with_unit(QUANTITY[name], value))
            alarm = outside(value, self._limits.get(name))
            reading.setStyleSheet(_ALARM_STYLE if alarm else "")
        elif name in self.fields:
            self.fields[name].show_device_value(value)
        elif name in self.flags:
            self.flags[name].show_device_value(value)

    def _show_state(self, state: str, status: str) -> None:
        changed = (state, status) != (self.state, self.status.text())
        self.state = state
        self.state_label.setText(state)
        colour = _STATE_COLOURS.get(state, "#7f8c8d")
        self.state_label.setStyleSheet(
            f"background: {colour}; color: white; font-weight: bold; padding: 4px 10px"
        )
        self.status.setText(status)
        if changed:
            self.state_changed.emit(state, status)

    # Writing.

    def _apply(self, setting: Setting, value: Any) -> None:
        self.message.clear()
        self._write.emit(setting, value)

    def _refused(self, text: str) -> None:
        self.message.setText(f"Not sent: {text}")

    def _flag_clicked(self, box: FlagBox, checked: bool) -> None:
        if checked and box.setting.quantity.name == "laser.state":
            box.pending = True  # the device's value must not move the box meanwhile
            confirmed = confirm_laser_on(self, self.target.title)
            if not confirmed:
                box.pending = False
                box.setChecked(False)
                return
        box.pending = True
        self._apply(box.setting, checked)

    def _written(self, setting: Setting) -> None:
        self._write_done(setting)

    def _write_failed(self, setting: Setting, text: str) -> None:
        self._failed(text)
        self._write_done(setting)

    def _write_done(self, setting: Setting) -> None:
        if setting.quantity.name in self.flags:
            self.flags[setting.quantity.name].pending = False
        self.refresh()

    def stop(self) -> None:
        """Stops the refreshes and the tab's thread, and ends the subscriptions."""
        self._timer.stop()
        self._thread.quit()
        self._thread.wait()
        self.connection.close()
