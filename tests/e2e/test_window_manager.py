"""End-to-end under a real window manager (openbox): the main window's outer bounds, frame
included, are what the settings file holds, run after run; a window stored maximized starts
maximized and restores to the stored normal bounds; what the window manager does to the window
(move, resize, the close button) is what gets stored."""

import pytest

from korvane_e2e.geometry import settings, stored
from korvane_e2e.waiting import wait_until

pytestmark = pytest.mark.desktop("openbox")

NORMAL = (100, 120, 600, 450)  # left, top, width, height of the outer bounds


class Frame:
    """The main window as the window manager sees it."""

    def __init__(self, app):
        from Xlib import X
        self.app = app
        self.d = app._display()
        self.root = self.d.screen().root
        self.window = app.x_window("Korvane")
        self.any = X.AnyPropertyType
        self.extents_atom = self.d.intern_atom("_NET_FRAME_EXTENTS")
        wait_until(self.extents, 10, "the window manager's frame extents")

    def extents(self):
        """left, right, top, bottom, once the window manager has set them."""
        prop = self.window.get_full_property(self.extents_atom, self.any)
        return tuple(prop.value) if prop is not None and len(prop.value) == 4 else None

    def outer(self):
        left, right, top, bottom = self.extents()
        g = self.window.get_geometry()
        origin = self.root.translate_coords(self.window, 0, 0)
        return (origin.x - left, origin.y - top, g.width + left + right, g.height + top + bottom)

    def wait_outer(self, bounds, what):
        wait_until(lambda: self.outer() == bounds, 10,
                   "%s at %s (now %s)" % (what, bounds, self.safe_outer()))

    def safe_outer(self):
        try:
            return self.outer()
        except Exception as e:  # noqa: BLE001
            return repr(e)

    def states(self):
        prop = self.window.get_full_property(self.d.intern_atom("_NET_WM_STATE"), self.any)
        names = [self.d.get_atom_name(a) for a in prop.value] if prop is not None else []
        return set(names)

    def maximized(self):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.states()

    def _ask_window_manager(self, message_type, data):
        from Xlib import X
        from Xlib.protocol import event
        message = event.ClientMessage(window=self.window,
                                      client_type=self.d.intern_atom(message_type),
                                      data=(32, data + [0] * (5 - len(data))))
        self.root.send_event(message,
                             event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def restore(self):
        """What the maximize button does to a maximized window."""
        remove = 0
        self._ask_window_manager("_NET_WM_STATE", [
            remove, self.d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
            self.d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1])

    def click_close_button(self):
        """A click on the close button at the right end of openbox's title bar."""
        x, y, w, _ = self.outer()
        _, right, top, _ = self.extents()
        self.app.xdotool("mousemove", "--sync", str(x + w - right - top // 2), str(y + top // 2))
        self.app.xdotool("click", "1")

    def drag_with_alt(self, button, start, delta):
        """openbox's own move (Alt + left button) and resize (Alt + right button) drags."""
        sx, sy = start
        self.app.xdotool("mousemove", "--sync", str(sx), str(sy))
        self.app.xdotool("keydown", "alt")
        self.app.xdotool("mousedown", str(button))
        steps = 8
        for i in range(1, steps + 1):
            self.app.xdotool("mousemove", "--sync", str(sx + delta[0] * i // steps),
                             str(sy + delta[1] * i // steps))
        self.app.xdotool("mouseup", str(button))
        self.app.xdotool("keyup", "alt")


def close_and_wait(app, frame):
    frame.click_close_button()
    assert app.wait_exit(10) == 0


def test_geometry_stays_over_three_runs(korvane):
    app = korvane(settings(NORMAL)).start()
    for attempt in range(3):
        if attempt:
            app.start_again()
        frame = Frame(app)
        frame.wait_outer(NORMAL, "run %d: the window" % (attempt + 1))
        close_and_wait(app, frame)
        assert stored(app) == (NORMAL, False), "run %d" % (attempt + 1)


def test_maximized_start_restores_to_the_stored_bounds(korvane):
    app = korvane(settings(NORMAL, maximized=True)).start()
    frame = Frame(app)
    wait_until(frame.maximized, 10, "the window to start maximized")
    # Closed maximized: the flag is kept and so are the normal bounds.
    close_and_wait(app, frame)
    assert stored(app) == (NORMAL, True), "closed maximized"

    app.start_again()
    frame = Frame(app)
    wait_until(frame.maximized, 10, "the window to start maximized again")
    frame.restore()
    wait_until(lambda: not frame.maximized(), 10, "the window manager to restore it")
    frame.wait_outer(NORMAL, "the restored window")
    close_and_wait(app, frame)
    assert stored(app) == (NORMAL, False), "restored window"


def test_what_the_window_manager_does_is_stored(korvane):
    app = korvane(settings(NORMAL)).start()
    frame = Frame(app)
    frame.wait_outer(NORMAL, "the window")
    x, y, w, h = NORMAL
    # Moved by 70, 40 with the window manager's Alt-drag, grabbing the middle of the window.
    frame.drag_with_alt(1, (x + w // 2, y + h // 2), (70, 40))
    moved = (x + 70, y + 40, w, h)
    frame.wait_outer(moved, "the moved window")
    # Resized from its lower right corner.
    frame.drag_with_alt(3, (moved[0] + w - 20, moved[1] + h - 20), (60, 50))
    wait_until(lambda: frame.outer()[2] > w and frame.outer()[3] > h, 10,
               "the window manager to resize it (now %s)" % (frame.safe_outer(),))
    wait_until(lambda: frame.outer()[:2] == moved[:2], 5, "the top left corner to stay")
    final = frame.outer()
    close_and_wait(app, frame)
    assert stored(app) == (final, False), "the window manager showed %s" % (final,)
