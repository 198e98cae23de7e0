"""One run of the program: the executable in a folder of its own with a prepared settings file
beside it, started on a desktop (desktop.py) with the accessibility bridge on.

Widgets are found by role and name over the accessibility bus, as a screen reader finds them;
clicks and keystrokes go through the X server (xdotool), as a user's do; what a window manager
or session manager does goes to the X windows (python3-xlib).
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

from .display import connect
from .processes import die_with_parent, require_tool
from .waiting import wait_until


class Korvane:
    """One run of the application (and later runs in the same folder, start_again).

    By default the executable is copied into a temporary folder with `settings` (a dict) as
    korvane.json beside it, and runs from there. With `in_place` (folder, settings file) it runs
    where it lies, from that folder, and its settings file is that one. `environment` is added
    to the desktop's for this run (and may be changed before start_again); `platform` is the Qt
    platform plugin (by default the desktop's); `arguments` go on its command line."""

    def __init__(self, desktop, executable, settings=None, environment=None, platform=None,
                 in_place=None, arguments=()):
        require_tool("xdotool")
        self.desktop = desktop
        self.environment = dict(environment or {})
        self.platform = platform or desktop.platform
        if in_place is None:
            self.folder = tempfile.mkdtemp(prefix="korvane-e2e-")
            self.executable = os.path.join(self.folder, "korvane")
            shutil.copy2(executable, self.executable)
            self.settings_file = os.path.join(self.folder, "korvane.json")
            with open(self.settings_file, "w") as f:
                json.dump(settings or {}, f)
            self.own_folder = True
            self.output = self.folder + ".output.txt"
        else:
            self.folder, self.settings_file = in_place
            self.executable = executable
            self.own_folder = False
            handle, self.output = tempfile.mkstemp(prefix="korvane-e2e-output-", suffix=".txt")
            os.close(handle)
        self.arguments = list(arguments)
        self.app = None
        self.frame = None
        self.x = None

    @property
    def env(self):
        """The environment of a run: the desktop's, with this run's additions."""
        return dict(self.desktop.env, **self.environment)

    # --- start and stop -------------------------------------------------------------------

    def start(self):
        self._launch("w")
        return self

    def start_again(self):
        """Starts the application once more in the same folder, on the same desktop, after the
        previous run has ended; it reads the settings file that run left behind."""
        assert self.app is not None and self.app.poll() is not None, \
            "the previous run is still going"
        self._launch("a")
        return self

    def _launch(self, output_mode):
        app_env = dict(self.env, QT_QPA_PLATFORM=self.platform,
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.started_at = time.monotonic()
        with open(self.output, output_mode) as out:
            self.app = subprocess.Popen([self.executable] + self.arguments, cwd=self.folder,
                                        env=app_env,
                                        stdout=out, stderr=subprocess.STDOUT,
                                        preexec_fn=die_with_parent)

        def frame():
            assert self.app.poll() is None, \
                "the application ended at start (code %s)" % self.app.returncode
            return self._find_frame()

        self.frame = wait_until(frame, 30, "the main window on the accessibility bus")

    def _our_apps(self):
        """The accessible application of the running process. An ended run may linger on the
        bus, and one that cannot tell its process any more is taken only when no application
        says it is this process."""
        import pyatspi
        unknown = []
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Korvane":
                continue
            try:
                pid = app.get_process_id()
            except Exception:
                unknown.append(app)
                continue
            if pid == self.app.pid:
                yield app
                return
        for app in unknown:
            yield app

    def _find_frame(self):
        for app in self._our_apps():
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child.getRoleName() == "frame" and child.name == "Korvane":
                    return child
        return None

    def wait_exit(self, timeout):
        """Waits for the process to end; returns its exit code."""
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the application did not end within %.0f s" % timeout)

    def stop(self):
        """Ends the run if it still goes (a kill: a test that wants a close asks for one)."""
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None

    def remove_folder(self):
        if self.own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        if os.path.exists(self.output):
            os.remove(self.output)

    def output_text(self):
        """What the program wrote to stdout and stderr, in every run so far."""
        if not os.path.exists(self.output):
            return ""
        with open(self.output, errors="replace") as f:
            return f.read().strip()

    def saved_settings(self):
        with open(self.settings_file) as f:
            return json.load(f)

    # --- finding widgets -------------------------------------------------------------------

    def find(self, role, name=None, within=None, timeout=10):
        """The first showing widget with this role (and name), searched breadth first."""
        import pyatspi

        def matches(a):
            return (a is not None and a.getRoleName() == role
                    and (name is None or a.name == name)
                    and a.getState().contains(pyatspi.STATE_SHOWING))

        root = within or self.frame
        what = "%s %r" % (role, name) if name is not None else role
        return wait_until(lambda: pyatspi.findDescendant(root, matches, True), timeout, what)

    def find_all(self, role, within=None):
        import pyatspi
        return pyatspi.findAllDescendants(within or self.frame,
                                          lambda a: a is not None and a.getRoleName() == role)

    def find_dialog(self, role, name, timeout=10):
        """A top-level window of the application other than the main window."""
        import pyatspi

        def look():
            for app in self._our_apps():
                for i in range(app.childCount):
                    child = app.getChildAtIndex(i)
                    if (child.getRoleName() == role and child.name == name and
                            child.getState().contains(pyatspi.STATE_SHOWING)):
                        return child
            return None

        return wait_until(look, timeout, "%s %r" % (role, name))

    def dialog_gone(self, role, name):
        try:
            self.find_dialog(role, name, timeout=0)
            return False
        except AssertionError:
            return True

    def status_line(self):
        """The text of the status line (the second panel of the status bar)."""
        bar = self.find("status bar", "Status line")
        labels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        labels = [a for a in labels if a.getRoleName() == "label"]
        labels.sort(key=lambda a: self.extents(a)[0])
        return labels[1].name

    def text_of(self, accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def extents(accessible):
        import pyatspi
        e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    # --- using widgets ---------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, timeout=30)

    def click(self, accessible):
        """A left click in the middle of the widget (there is no window manager: this also
        gives the window the keyboard focus)."""
        x, y, w, h = self.extents(accessible)
        self.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        self.xdotool("click", "1")

    def type_into(self, accessible, text):
        """Replaces the edit's text as a user does: click, select all, type."""
        self.click(accessible)
        wait_until(lambda: self._focused(accessible), 5, "the keyboard focus on " + accessible.name)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        if text:
            self.xdotool("type", "--delay", "5", text)
        else:
            self.xdotool("key", "BackSpace")
        wait_until(lambda: self.text_of(accessible) == text, 5,
                   "%r in %s" % (text, accessible.name))

    def choose(self, combo, item):
        """Opens the drop-down list with a click and picks the item with the arrow keys (typing
        it would search by prefix from the current item: "100" typed while "200" is chosen
        lands on "1000"), or by typing it when the list does not name its items."""
        items = self._combo_items(combo)
        self.click(combo)
        if item in items:
            self.xdotool("key", "Home")
            for _ in range(items.index(item)):
                self.xdotool("key", "Down")
        else:
            self.xdotool("type", "--delay", "20", item)
        self.xdotool("key", "Return")
        wait_until(lambda: combo.name == item, 5, "%r chosen in the list" % item)

    @staticmethod
    def _combo_items(combo):
        try:
            lists = [combo.getChildAtIndex(i) for i in range(combo.childCount)]
            for view in lists:
                if view is not None and view.getRoleName() == "list":
                    return [view.getChildAtIndex(i).name for i in range(view.childCount)]
        except Exception:
            pass
        return []

    def press(self, accessible):
        """The widget's default action (press a button, activate a menu item)."""
        action = accessible.queryAction()
        action.doAction(0)

    @staticmethod
    def _focused(accessible):
        import pyatspi
        return accessible.getState().contains(pyatspi.STATE_FOCUSED)

    def menu(self, menu_name, item_name):
        """Opens a menu of the menu bar with a click and clicks one of its items."""
        menu = self.find("menu item", menu_name, within=self.find("menu bar"))
        self.click(menu)
        item = self.find("menu item", item_name, within=menu)
        wait_until(lambda: self.extents(item)[2] > 0 and self.extents(item)[0] > 0, 5,
                   "the %s menu to open" % menu_name)
        self.click(item)

    # --- the window manager's side -----------------------------------------------------------

    def _display(self):
        if self.x is None:
            self.x = connect(self.env["DISPLAY"])
            # A window may be gone by the time a request about it arrives (the application is
            # closing): such errors are expected and must not end the test.
            self.x.set_error_handler(lambda error, request: None)
        return self.x

    def top_level_windows(self):
        """The application's top-level X windows that are on screen, as (window, title) pairs,
        in stacking order. Without a window manager they are the root's children; a window
        manager lists the windows it manages (inside its frames) on the root."""
        from Xlib import X, error
        d = self._display()
        pid_atom = d.intern_atom("_NET_WM_PID")
        name_atom = d.intern_atom("_NET_WM_NAME")
        utf8 = d.intern_atom("UTF8_STRING")
        root = d.screen().root
        managed = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"),
                                         X.AnyPropertyType)
        windows = ([d.create_resource_object("window", w) for w in managed.value]
                   if managed is not None else root.query_tree().children)
        found = []
        for window in windows:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                if pid is None or pid.value[0] != self.app.pid:
                    continue
                name = window.get_full_property(name_atom, utf8)
                title = name.value.decode("utf-8", "replace") if name is not None else ""
                found.append((window, title))
            except error.XError:
                continue  # destroyed while we looked
        return found

    def x_window(self, title, timeout=10):
        """The application's top-level X window with this title (Qt adds the application's
        name to a title that lacks it: "Log" is "Log \u2014 Korvane")."""
        def look():
            for window, name in self.top_level_windows():
                if name == title or name.startswith(title + " \u2014 "):
                    return window
            return None
        return wait_until(look, timeout, "the X window %r" % title)

    def ask_to_close(self, window):
        """What a window manager does for the close box, and a session manager's logout for
        every window: a WM_DELETE_WINDOW message to the window's owner."""
        from Xlib import X
        from Xlib.protocol import event
        d = self._display()
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        offered = window.get_full_property(protocols, X.AnyPropertyType)
        assert offered is not None and delete in offered.value, \
            "the window does not take WM_DELETE_WINDOW messages"
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        d.sync()

    def folder_listing(self):
        return sorted(os.listdir(self.folder))

    @staticmethod
    def is_checked(accessible):
        import pyatspi
        return accessible.getState().contains(pyatspi.STATE_CHECKED)
