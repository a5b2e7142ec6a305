"""The desktop sessions the end-to-end tests run in, one class per file.

ORVELIN_E2E_SESSION names the session of a test run (default: x11); ctest
registers every test file once per name in SESSIONS, labelled with that name
(tests/e2e/CMakeLists.txt asks this module for the names). A new session is a
class beside the others, deriving from ``base.Session``, declaring its
capabilities and implementing the window steps it can take; it is added to
SESSIONS below (docs/testing.md).
"""

from __future__ import annotations

import os

from sessions.base import CAPABILITIES, Geometry, Session  # noqa: F401 (the package's interface)
from sessions.kwin import KWinSession
from sessions.mutter import MutterSession
from sessions.sway import SwaySession
from sessions.weston import WestonSession
from sessions.x11 import X11Session

SESSIONS: dict[str, type[Session]] = {
    cls.name: cls for cls in (X11Session, WestonSession, MutterSession, SwaySession, KWinSession)
}


def current() -> type[Session]:
    """The session class that ORVELIN_E2E_SESSION names."""
    name = os.environ.get("ORVELIN_E2E_SESSION", X11Session.name)
    if name not in SESSIONS:
        raise RuntimeError(f"ORVELIN_E2E_SESSION must be one of {', '.join(SESSIONS)}, not {name!r}")
    return SESSIONS[name]

