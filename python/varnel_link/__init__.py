"""varnel_link: control Varnel KM3 potentiostats over the network.

The package re-exports the native extension module ``_varnel_link`` and its submodules, so that
``varnel_link.meas``, ``varnel_link.xml`` and the rest are reachable from here.
"""

import sys as _sys

import _varnel_link
from _varnel_link import *  # noqa: F401,F403

__doc__ = _varnel_link.__doc__

# What the package exports: what the star import above brings, the extension's classes, functions and
# submodules. Named here, help() lists the classes too, which it otherwise takes for foreign ones.
__all__ = sorted(_name for _name in vars(_varnel_link) if not _name.startswith("_"))

for _name in ("xml", "control", "meas", "calibration"):
    _sub = getattr(_varnel_link, _name, None)
    if _sub is not None:
        globals()[_name] = _sub
        _sys.modules[f"{__name__}.{_name}"] = _sub
        if _name == "meas" and hasattr(_sub, "stop"):
            _sys.modules[f"{__name__}.meas.stop"] = _sub.stop


__version__ = _varnel_link.VarnelLink.get_library_revision()
