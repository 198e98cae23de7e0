"""End-to-end: automatic sending every millisecond into an error that every send meets.

The errors: a payload larger than any datagram (the socket layer's "Message too long"), and a
destination name that does not resolve (the test's own name server on 127.0.0.1 says there is
no such name). Each time exactly one error box opens, saying that automatic sending was stopped
and why; the check box is unchecked; the user closes the box and the program (or the program
while the box is still up, with File > Exit or the window manager's close), and the settings
file then holds "autoSend": false. Everything runs inside a private network and mount namespace;
the only destination is 127.0.0.1.
"""

import time

import pytest

from korvane_e2e.waiting import wait_until

CHECK_BOX = "Send automatically at specified interval"
STOPPED = "Automatic sending was stopped"
UNRESOLVED_NAME = "no-such-host.test"
LARGEST_DATAGRAM = 65507
WATCH = 1.0  # seconds over which the boxes are counted: a thousand ticks' worth


def prepared_settings(port, address="127.0.0.1", data_bytes=3):
    return {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 560, "AppHeight": 440},
        "udpClient": {"address": address, "port": port, "autoSend": True,
                      "dataText": "ab" * data_bytes, "sendIntervalMin": 1, "sendIntervalMax": 1,
                      "datagramsPerTickMin": 128, "datagramsPerTickMax": 128},
    }


def error_boxes(app):
    import pyatspi
    boxes = []
    for a in app._our_apps():
        for i in range(a.childCount):
            child = a.getChildAtIndex(i)
            if (child is not None and child.getRoleName() == "alert"
                    and child.getState().contains(pyatspi.STATE_SHOWING)):
                boxes.append(child)
    return boxes


def box_text(app, box):
    return "\n".join(a.name for a in app.find_all("label", within=box))


def the_one_box(app, reason):
    """Waits for the box, then watches that no second one comes; returns it."""
    box = app.find_dialog("alert", "Korvane", timeout=15)
    deadline = time.monotonic() + WATCH
    while time.monotonic() < deadline:
        count = len(error_boxes(app))
        assert count == 1, "%d error boxes at once" % count
        time.sleep(0.1)
    text = box_text(app, box)
    assert STOPPED in text, "the box says automatic sending was stopped: %r" % text
    assert reason in text, "the box says why (%r): %r" % (reason, text)
    check_box = app.find("check box", CHECK_BOX)
    assert not app.is_checked(check_box), "the check box is unchecked"
    return box


def close_box(app, box):
    app.press(app.find("push button", "OK", within=box))
    wait_until(lambda: not error_boxes(app), 5, "the error box to close")
    time.sleep(0.3)  # three hundred ticks' worth: none may bring it back
    assert not error_boxes(app), "a box came back after the first was closed"


def leave_through_file_exit(app):
    app.menu("File", "Exit")


def leave_through_the_close_box(app):
    app.ask_to_close(app.x_window("Korvane"))


def check_stopped_in_the_file(app):
    code = app.wait_exit(10)
    assert code == 0, "exit code %s" % code
    saved = app.saved_settings()["udpClient"]
    assert saved["autoSend"] is False, "the file holds autoSend false: %r" % saved
    with open(app.output, errors="replace") as f:
        repeated = [line for line in f if line.startswith("Korvane: ")]
    assert not repeated, "errors went on after the stop (%d on stderr, first %r)" \
        % (len(repeated), repeated[:1])


def oversized(port):
    return prepared_settings(port, data_bytes=LARGEST_DATAGRAM + 1)


def unresolved(port):
    return prepared_settings(port, address=UNRESOLVED_NAME)


@pytest.mark.parametrize("settings, reason, close_box_first, leave", [
    pytest.param(oversized, "Message too long", True, leave_through_file_exit,
                 id="a payload too large; the box closed, then File > Exit"),
    pytest.param(oversized, "Message too long", False, leave_through_the_close_box,
                 id="a payload too large; the close box while the box is up"),
    pytest.param(unresolved, UNRESOLVED_NAME, True, leave_through_the_close_box,
                 id="a name that does not resolve; the box closed, then the close box"),
    pytest.param(unresolved, UNRESOLVED_NAME, False, leave_through_file_exit,
                 id="a name that does not resolve; File > Exit while the box is up"),
])
def test_one_box_and_automatic_sending_stopped(korvane, receiver, name_server, settings, reason,
                                               close_box_first, leave):
    server = name_server()  # knows no name at all
    receiver = receiver("127.0.0.1")
    app = korvane(settings(receiver.port)).start()
    box = the_one_box(app, reason)
    if close_box_first:
        close_box(app, box)
    leave(app)
    check_stopped_in_the_file(app)
    assert receiver.drain() == [], "nothing arrived: every send failed"
    assert server.queries(UNRESOLVED_NAME) <= 2, \
        "the name was asked for %d times" % server.queries(UNRESOLVED_NAME)
