"""End-to-end on Qt's Wayland platform, under weston (headless): the stored outer size is the
size the window shows, run after run, frame included; the stored position, which a Wayland
client can neither learn nor set, is kept as it was; a maximized start and close keep the normal
size.
"""

import signal
import warnings

import pytest

from korvane_e2e.geometry import settings, stored
from korvane_e2e.waiting import wait_until

pytestmark = pytest.mark.desktop("weston")

NORMAL = (100, 120, 640, 420)  # left, top, width, height as stored


def client_size(app):
    """The main window's size inside its frame, as it tells the accessibility bus."""
    return tuple(app.extents(app.frame)[2:])


# Qt 6.4's Wayland client can free a queued event's proxy twice while the process tears down
# its display connection (a race fixed in later Qt releases): libwayland then aborts, after the
# close has written the settings. Seen about once in thirty runs under load; anything else is
# a failure.
QT_TEARDOWN_ABORT = "wl_proxy_unref: Assertion `proxy->refcount > 0' failed."


def end_with_sigterm(app):
    """What a Wayland session's end does: the main window closes as by its close box."""
    app.app.send_signal(signal.SIGTERM)
    status = app.wait_exit(10)
    if status == -signal.SIGABRT and QT_TEARDOWN_ABORT in app.output_text():
        warnings.warn("the toolkit's Wayland teardown aborted after the close: " +
                      QT_TEARDOWN_ABORT)
        return
    assert status == 0


def test_three_runs_keep_the_stored_geometry(korvane):
    app = korvane(settings(NORMAL))
    shown = []
    for run in range(3):
        if run == 0:
            app.start()
        else:
            app.start_again()
        shown.append(wait_until(lambda: client_size(app), 10, "the window's size"))
        end_with_sigterm(app)
        assert stored(app) == (NORMAL, False), "run %d" % (run + 1)
    assert shown[0] == shown[1] == shown[2]
    assert shown[0][0] <= NORMAL[2] and shown[0][1] <= NORMAL[3]


def test_maximized_start_and_close_keep_the_normal_size(korvane, desktop):
    app = korvane(settings(NORMAL, maximized=True))
    app.start()
    maximized = wait_until(
        lambda: client_size(app)[0] > NORMAL[2] and client_size(app), 10,
        "the window to start maximized")
    # Maximized, the window and its frame are as wide as the screen: what is left is the
    # frame's width.
    frame_width = desktop.size[0] - maximized[0]
    end_with_sigterm(app)
    assert stored(app) == (NORMAL, True)

    # Started again normal, it shows the normal size that the maximized run kept, frame
    # included.
    with open(app.settings_file) as f:
        text = f.read()
    with open(app.settings_file, "w") as f:
        f.write(text.replace('"Maximized" : true', '"Maximized" : false'))
    assert stored(app) == (NORMAL, False)
    app.start_again()
    width, height = wait_until(lambda: client_size(app), 10, "the window's size")
    assert width + frame_width == NORMAL[2]
    assert height < NORMAL[3]
    end_with_sigterm(app)
    assert stored(app) == (NORMAL, False)
