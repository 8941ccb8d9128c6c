"""The settings' controls: a field for each number, a check box for each flag.

A field takes its range and its step from the setting's quantity. The operator may type anything;
Enter or Apply checks it against the quantity's range before anything is sent, and a refused
entry stays in the field with the reason beside the settings. A field that the operator has begun
to edit keeps the edit while the device's value changes: the device's value comes back with Esc
or when the edit is applied.
"""

import math
from typing import Any, Optional

from PyQt5.QtCore import Qt, pyqtSignal
from PyQt5.QtGui import QKeyEvent
from PyQt5.QtWidgets import QCheckBox, QLineEdit, QWidget

from ktr7._device import _to_device
from ._connection import Setting, number_text

# Page Up and Page Down step this many steps.
_PAGE = 10


class SettingField(QLineEdit):
    """A number setting's field. Emits applied(value) with a value its quantity accepts, refused
    (reason) for anything else."""

    applied = pyqtSignal(object)
    refused = pyqtSignal(str)

    def __init__(self, setting: Setting, parent: Optional[QWidget] = None) -> None:
        super().__init__(parent)
        self.setting = setting
        quantity = setting.quantity
        self.step = 10.0 ** -quantity.decimals
        self.editing = False
        self._device_value: Any = None
        self.setObjectName(quantity.name)
        self.setAlignment(Qt.AlignRight)
        bounds = (number_text(quantity, bound) for bound in (quantity.lower, quantity.upper))
        widest = max(bounds, key=len)
        self.setMinimumWidth(self.fontMetrics().horizontalAdvance(widest + "00") + 12)
        self.setToolTip(
            f"{quantity.description}: {number_text(quantity, quantity.lower)} to "
            f"{number_text(quantity, quantity.upper)} {quantity.unit}, in steps of "
            f"{number_text(quantity, self.step)}; Enter applies, Esc gives the device's value back"
        )
        self.textEdited.connect(self._begin_edit)
        self.returnPressed.connect(self.apply)

    def show_device_value(self, value: Any) -> None:
        """The device's value, shown unless the operator is editing."""
        self._device_value = value
        if not self.editing:
            self.setText(number_text(self.setting.quantity, value))

    def _begin_edit(self) -> None:
        self.editing = True
        self.setStyleSheet("background: #fff3c4")  # an edit that has not reached the device

    def _end_edit(self) -> None:
        self.editing = False
        self.setStyleSheet("")

    def revert(self) -> None:
        self._end_edit()
        if self._device_value is not None:
            self.show_device_value(self._device_value)

    def value(self) -> Any:
        """The typed value in the quantity's terms (raises ValueError or TypeError, with the
        package's text, when the quantity refuses it)."""
        quantity = self.setting.quantity
        text = self.text().strip()
        try:
            number: Any = int(text) if quantity.notation == "integral" else float(text)
        except ValueError:
            try:
                number = float(text)  # refused below for an integral quantity, with its text
            except ValueError:
                raise ValueError(f"{self.setting.path}: {text!r} is not a number") from None
        return _to_device(quantity, self.setting.path, number)

    def apply(self) -> None:
        try:
            value = self.value()
        except (ValueError, TypeError) as refusal:
            self.refused.emit(str(refusal))
            return
        self._end_edit()
        self.setText(number_text(self.setting.quantity, value))
        self.applied.emit(value)

    def keyPressEvent(self, event: QKeyEvent) -> None:  # noqa: N802 - Qt's name
        steps = {Qt.Key_Up: 1, Qt.Key_Down: -1, Qt.Key_PageUp: _PAGE, Qt.Key_PageDown: -_PAGE}
        if event.key() == Qt.Key_Escape:
            self.revert()
        elif event.key() in steps:
            self._step(steps[event.key()])
        else:
            super().keyPressEvent(event)

    def _step(self, steps: int) -> None:
        """A step up or down from the shown value, within the range."""
        quantity = self.setting.quantity
        try:
            current = float(self.text())
        except ValueError:
            return
        if math.isnan(current):
            return
        stepped = min(max(current + steps * self.step, quantity.lower), quantity.upper)
        if quantity.kind != "real":
            stepped = int(round(stepped))
        self.setText(number_text(quantity, stepped))
        self._begin_edit()


class FlagBox(QCheckBox):
    """A flag setting's check box: a click is the write. While it is under way the device's
    value does not move the box."""

    def __init__(self, setting: Setting, text: str, parent: Optional[QWidget] = None) -> None:
        super().__init__(text, parent)
        self.setting = setting
        self.pending = False
        self.setObjectName(setting.quantity.name)
        self.setToolTip(setting.quantity.description)

    def show_device_value(self, value: Any) -> None:
        if not self.pending and value is not None:
            self.setChecked(bool(value))
