"""End-to-end without a mouse: under a window manager (openbox), every step goes through the
keyboard only (access letters, Tab, Return, Escape, the menu key); the accessibility bus and a
receiver on 127.0.0.1 only watch. Sending, automatic sending on and off, every dialog, saving the
log window's text and leaving through the menu."""

import os
import time

import pytest

from korvane_e2e.waiting import wait_until

pytestmark = pytest.mark.desktop("openbox")

SAVE_DIALOG_TITLE = "Save As"


def keys(app, *names):
    for name in names:
        app.xdotool("key", "--clearmodifiers", name)


def type_text(app, text):
    app.xdotool("type", "--delay", "10", text)


def focused(app, role, name, within=None):
    """Waits until the widget with this role and name has the keyboard focus."""
    widget = app.find(role, name, within=within)
    wait_until(lambda: app._focused(widget), 10, "the keyboard focus on %s %r" % (role, name))
    return widget


def quiet_for(receiver, seconds, limit=5.0):
    """Waits (at most `limit` seconds) for a pause of `seconds` with nothing received."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if receiver.receive(seconds) is None:
            return True
    return False


def test_the_whole_application_without_a_mouse(korvane, receiver):
    receiver = receiver()
    app = korvane({
        "frmMain": {"AppPositionX": 60, "AppPositionY": 60, "AppWidth": 560, "AppHeight": 440},
        "udpClient": {"address": "127.0.0.1", "port": receiver.port, "autoSend": False,
                      "dataText": "c0ffee", "sendIntervalMin": 40, "sendIntervalMax": 60},
    }).start()
    memo_name = "Data to send (hex string, e.g. ABCDEF0123456789)"
    # The window manager gives the new window the focus, and the window its first control.
    focused(app, "text", "Address")

    # Alt+M presses "Send single message".
    keys(app, "alt+m")
    assert receiver.receive(5) == bytes.fromhex("c0ffee"), "the single datagram"

    # Alt+D to the memo, replace the data, send again.
    keys(app, "alt+d")
    memo = focused(app, "text", memo_name)
    keys(app, "ctrl+a")
    type_text(app, "0a0b")
    wait_until(lambda: app.text_of(memo) == "0a0b", 5, "the typed data")
    keys(app, "alt+m")
    assert receiver.receive(5) == bytes.fromhex("0a0b"), "the datagram with the typed data"

    # An Alt+letter that is no shortcut changes nothing in the memo.
    keys(app, "alt+z", "alt+q")
    assert app.text_of(memo) == "0a0b", "Alt+letter typed %r" % app.text_of(memo)

    # Automatic sending: Alt+U on, datagrams come; Alt+U off, they stop.
    keys(app, "alt+u")
    for _ in range(3):
        assert receiver.receive(5) == bytes.fromhex("0a0b"), "automatic datagrams"
    keys(app, "alt+u")
    assert quiet_for(receiver, 0.5), "automatic sending did not stop"
    box = app.find("check box", "Send automatically at specified interval")
    assert not app.is_checked(box), "the check box is unchecked again"

    # Tab walks the panel in reading order, from the address to the button and round again.
    keys(app, "alt+a")
    focused(app, "text", "Address")
    keys(app, "Tab")
    focused(app, "text", "Port")
    keys(app, "Tab")
    focused(app, "text", memo_name)

    # View > Log with Alt+V, L; save its text through the menu key and the save dialog.
    keys(app, "alt+v", "l")
    log_window = app.find_dialog("frame", "Log")
    view = app.find("text", "Log", within=log_window)
    wait_until(lambda: "Application started" in app.text_of(view), 5, "the log text")
    wait_until(lambda: app._focused(view), 10, "the keyboard focus on the log view")
    keys(app, "Menu", "s")
    saved = os.path.join(app.folder, "saved-by-keyboard")
    # The dialog opens with the focus in its name field, the proposed name selected.
    save_dialog = app.find_dialog("dialog", SAVE_DIALOG_TITLE)
    focused(app, "text", "File name:", within=save_dialog)
    # It shows the folder the application was started in, the executable's.
    keys(app, "ctrl+a")
    type_text(app, os.path.basename(saved))
    keys(app, "Return")
    wait_until(lambda: os.path.exists(saved + ".log"), 10, "the saved log file")
    with open(saved + ".log", "rb") as f:
        assert f.read().startswith(b"{\\rtf1"), "the saved log is RTF"
    # Escape closes the log window; the main window has the focus again.
    keys(app, "Escape")
    wait_until(lambda: app.dialog_gone("frame", "Log"), 5, "the log window to close")
    focused(app, "text", memo_name)

    # Configuration > Settings with Alt+C, S: the Logging page (Alt+O), "Log to file" (Alt+L),
    # Apply (Alt+A).
    keys(app, "alt+c", "s")
    dialog = app.find_dialog("dialog", "Settings")
    keys(app, "alt+o")
    log_to_file = app.find("check box", "Log to file", within=dialog)
    keys(app, "alt+l")
    wait_until(lambda: app.is_checked(log_to_file), 5, "\"Log to file\" checked")
    keys(app, "alt+a")
    wait_until(lambda: app.dialog_gone("dialog", "Settings"), 5, "the settings dialog to close")
    wait_until(lambda: os.path.exists(os.path.join(app.folder, "korvane.log")), 5,
               "korvane.log, opened by Apply")

    # Help > About with Alt+H, A; Return is its OK.
    keys(app, "alt+h", "a")
    about = app.find_dialog("dialog", "About")
    assert app.find("push button", "OK", within=about), "the about dialog's OK"
    keys(app, "Return")
    wait_until(lambda: app.dialog_gone("dialog", "About"), 5, "the about dialog to close")

    # File > Exit with Alt+F, X.
    keys(app, "alt+f", "x")
    assert app.wait_exit(10) == 0, "exit code 0"
    saved_settings = app.saved_settings()
    assert saved_settings["udpClient"]["dataText"] == "0a0b", "the typed data was stored"
    assert saved_settings["udpClient"]["autoSend"] is False, "automatic sending stored off"
    assert saved_settings["Logging"]["LogToFile"] is True, "the log file setting stored"
