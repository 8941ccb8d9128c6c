"""python3 -m ktr7_panel: the panel from the source tree or any installation."""

import sys

from . import main

sys.exit(main())
