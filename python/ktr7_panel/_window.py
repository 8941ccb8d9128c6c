"""The panel's window: a tab per device."""

from typing import List

from PyQt5.QtGui import QCloseEvent
from PyQt5.QtWidgets import QMainWindow, QTabWidget

from ._tab import DeviceTab
from ._targets import Target

TITLE = "KTR-7 panel"


class Window(QMainWindow):
    def __init__(self, targets: List[Target], interval_s: float = 1.0, minutes: float = 10.0):
        super().__init__()
        self.setWindowTitle(TITLE)
        self.tabs = QTabWidget()
        self.tabs.setObjectName("tabs")
        for target in targets:
            self.tabs.addTab(DeviceTab(target, interval_s, minutes), target.title)
        self.setCentralWidget(self.tabs)
        self.resize(1100, 860)
        self._stopped = False

    def tab(self, index: int) -> DeviceTab:
        tab = self.tabs.widget(index)
        assert isinstance(tab, DeviceTab)
        return tab

    def stop(self) -> None:
        """Stops every tab's refreshes and thread; once."""
        if not self._stopped:
            self._stopped = True
            for index in range(self.tabs.count()):
                self.tab(index).stop()

    def closeEvent(self, event: QCloseEvent) -> None:  # noqa: N802 - Qt's name
        self.stop()
        super().closeEvent(event)
