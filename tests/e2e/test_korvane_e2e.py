"""End-to-end: the built executable, driven through its window like a user would.

Each scenario is a session of a user: steps (functions taking the running application and what
the steps share) in order, with the main window up, ending through File > Exit with what the
user did in the settings file; the second scenario then starts the program once more in its
folder, from the settings file its first run wrote.
"""

import json
import os
import time

from korvane_e2e.waiting import wait_until


class State:
    """What the steps share: the receivers and what was typed."""

    def __init__(self, receiver):
        self.unicast = receiver("127.0.0.1")
        self.group = receiver(group="225.1.1.1")
        self.typed = {}
        self.logging = {}  # the Logging settings chosen in the settings dialog
        self.log_window = None


def initial_settings(state):
    return {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520, "AppHeight": 420},
        "udpClient": {"address": "127.0.0.1", "port": state.unicast.port, "autoSend": False,
                      "dataText": "c0ffee", "sendIntervalMin": 1000, "sendIntervalMax": 1000},
    }


def step_window_shows_the_settings_file(app, state):
    assert app.find("label", "3 B"), "the byte count of the data text"
    x, y, w, h = app.extents(app.frame)
    assert (x, y) == (40, 50), "window placed at %d,%d" % (x, y)
    assert app.text_of(app.find("text", "Address")) == "127.0.0.1", "address shown"


def step_single_message(app, state):
    app.click(app.find("push button", "Send single message"))
    data = state.unicast.receive(5)
    assert data == bytes.fromhex("c0ffee"), "single datagram received: %r" % (data,)
    wait_until(lambda: app.status_line() == "Sent 3 byte(s)", 5, "the status line")


def step_typed_payload_and_uneven_digits(app, state):
    memo = app.find("text", "Data to send (hex string, e.g. ABCDEF0123456789)")
    app.type_into(memo, "0x01 0x02 0x03")
    assert app.find("label", "3 B"), "three bytes"
    app.xdotool("type", " 4")  # one more digit: uneven
    wait_until(lambda: app.status_line() == "Number of hex characters in data is uneven!", 5,
               "the uneven-digit message")
    app.click(app.find("push button", "Send single message"))
    wait_until(lambda: app.status_line() == "", 5, "the message cleared by the send")
    app.click(memo)
    app.xdotool("key", "ctrl+End")
    app.xdotool("type", "4")
    assert app.find("label", "4 B"), "four bytes"
    state.typed["dataText"] = "0x01 0x02 0x03 44"
    assert app.text_of(memo) == state.typed["dataText"], "memo text %r" % app.text_of(memo)
    assert state.unicast.drain() == [], "nothing sent while the digits were uneven"


def step_failed_lookup_shows_the_error_box(app, state):
    address = app.find("text", "Address")
    app.type_into(address, "no-such-host.invalid")
    app.click(app.find("push button", "Send single message"))
    box = app.find_dialog("alert", "Korvane", timeout=15)
    texts = "".join(a.name for a in app.find_all("label", within=box))
    assert "no-such-host.invalid" in texts, "the error names the host"
    app.press(app.find("push button", "OK", within=box))
    wait_until(lambda: app.dialog_gone("alert", "Korvane"), 5, "the error box to close")


def step_automatic_sending_to_the_group(app, state):
    app.type_into(app.find("text", "Address"), "225.1.1.1")
    app.type_into(app.find("text", "Port"), str(state.group.port))
    app.type_into(app.find("text", "Interval (random) from"), "40")
    app.type_into(app.find("text", "Interval (random) to"), "60")
    # The two datagrams-per-tick lists, left to right; on Linux a list is named by its item.
    lists = [c for c in app.find_all("combo box")
             if c.name not in ("whole buffer", "random intervals")]
    per_tick_min, per_tick_max = sorted(lists, key=lambda a: app.extents(a)[0])
    app.choose(per_tick_min, "3")
    app.choose(per_tick_max, "4")
    state.typed.update(address="225.1.1.1", port=state.group.port, sendIntervalMin=40,
                       sendIntervalMax=60, datagramsPerTickMin=3, datagramsPerTickMax=4)

    app.click(app.find("check box", "Send automatically at specified interval"))
    payload = bytes.fromhex("01020344")
    got = []
    for _ in range(12):
        data = state.group.receive(5)
        assert data is not None, "automatic datagrams stopped after %d" % len(got)
        got.append(data)
    assert all(d == payload for d in got), "every datagram carries the memo's payload"
    assert state.unicast.drain() == [], "nothing went to the old address"
    state.typed["autoSend"] = True


def log_view(app, state):
    return app.find("text", within=state.log_window)


def log_lines(app, state):
    text = app.text_of(log_view(app, state))
    return text.split("\n") if text else []


def log_file(app):
    return os.path.join(app.folder, "korvane.log")


def step_log_window_shows_application_started(app, state):
    app.menu("View", "Log")
    state.log_window = app.find_dialog("frame", "Log")
    wait_until(lambda: "Application started" in log_lines(app, state), 5,
               "\"Application started\" in the log window")
    assert app.find("check box", "Log to file", within=state.log_window), "the log window's box"


def step_settings_dialog_turns_on_the_log_file(app, state):
    assert not os.path.exists(log_file(app)), "no log file before it is asked for"
    app.menu("Configuration", "Settings")
    dialog = app.find_dialog("dialog", "Settings")
    app.click(app.find("page tab", "Logging", within=dialog))
    log_to_file = app.find("check box", "Log to file", within=dialog)
    assert not app.is_checked(log_to_file), "\"Log to file\" starts unchecked"
    app.click(log_to_file)
    wait_until(lambda: app.is_checked(log_to_file), 5, "\"Log to file\" checked")
    capacity = app.find("combo box", "5000", within=dialog)  # the default capacity is shown
    app.choose(capacity, "200")
    app.press(app.find("push button", "Apply", within=dialog))
    wait_until(lambda: app.dialog_gone("dialog", "Settings"), 5, "the settings dialog to close")
    # Applied at once: the log file is open for appending (nothing was logged into it yet).
    wait_until(lambda: os.path.exists(log_file(app)), 5, "korvane.log beside the executable")
    state.logging.update(LogToFile=True, MaxUiLogLines=200)


def about_texts(app, dialog):
    return [a.name for a in app.find_all("label", within=dialog)]


def step_about_dialog(app, state):
    app.menu("Help", "About")
    dialog = app.find_dialog("dialog", "About")
    texts = about_texts(app, dialog)
    for text in ("Korvane", "Version", "0.0.2.0", "Built"):
        assert text in texts, "%r in the about dialog: %s" % (text, texts)
    app.press(app.find("push button", "OK", within=dialog))
    wait_until(lambda: app.dialog_gone("dialog", "About"), 5, "the about dialog to close (OK)")

    app.menu("Help", "About")
    dialog = app.find_dialog("dialog", "About")
    assert about_texts(app, dialog) == texts, "the same texts at the second showing"
    app.click(app.find("label", "0.0.2.0", within=dialog))  # the keyboard focus to the dialog
    app.xdotool("key", "Escape")
    wait_until(lambda: app.dialog_gone("dialog", "About"), 5,
               "the about dialog to close (Escape)")


def step_leave_through_file_exit(app, state):
    app.menu("File", "Exit")
    code = app.wait_exit(15)
    assert code == 0, "exit code %s" % code
    saved = app.saved_settings()
    conf = saved["udpClient"]
    for key, value in state.typed.items():
        assert conf.get(key) == value, "settings file: %s, typed %r" % (key, value)
    frm = saved["frmMain"]
    assert (frm["AppPositionX"], frm["AppPositionY"]) == (40, 50), \
        "window position stored: %r" % frm
    assert frm["Maximized"] is False, "not maximized"
    for key, value in state.logging.items():
        assert saved["Logging"].get(key) == value, "settings file: Logging.%s, chose %r" \
            % (key, value)


REFUSED_BIND_ADDRESS = "192.0.2.1"  # not an address of this host: every send is refused


def step_start_again_with_a_refused_bind_address(app, state):
    """The second run sends automatically to the group and logs a text at every send: its bind
    address is not one of the host's."""
    saved = app.saved_settings()
    refused = dict(address="225.1.1.1", port=state.group.port, autoSend=True,
                   bindAddress=REFUSED_BIND_ADDRESS, sendIntervalMin=10, sendIntervalMax=10,
                   datagramsPerTickMin=8, datagramsPerTickMax=8)
    saved["udpClient"].update(refused)
    saved["Logging"]["Flush"] = True  # every text reaches the file at once
    with open(app.settings_file, "w") as f:
        json.dump(saved, f)
    state.typed.update(refused)
    state.group.drain()
    app.start_again()


def step_log_file_receives_texts(app, state):
    refused = "UDP client: Failed to bind to %s address" % REFUSED_BIND_ADDRESS

    def logged():
        with open(log_file(app)) as f:
            lines = f.read().splitlines()
        return lines[:1] == ["Application started"] and refused in lines

    wait_until(logged, 10, "the texts of the second run in korvane.log")
    wait_until(lambda: app.status_line() == refused, 5, "the refused bind in the status line")
    assert state.group.drain() == [], "nothing sent from a refused bind address"


def step_log_window_keeps_its_capacity(app, state):
    app.menu("View", "Log")
    state.log_window = app.find_dialog("frame", "Log")
    assert app.is_checked(app.find("check box", "Log to file", within=state.log_window)), \
        "the log window shows that the log file is on"
    # The capacity read from the settings file bounds the view under a stream of texts.
    wait_until(lambda: len(log_lines(app, state)) == 200, 10, "a full log window (200)")
    counts = line_counts_for(app, state, 1.5)
    assert counts == {200}, "line counts of a log window of 200 over three updates"

    app.menu("Configuration", "Settings")
    dialog = app.find_dialog("dialog", "Settings")
    app.click(app.find("page tab", "Logging", within=dialog))  # a new process opens on General
    app.choose(app.find("combo box", "200", within=dialog), "100")
    app.press(app.find("push button", "Apply", within=dialog))
    wait_until(lambda: app.dialog_gone("dialog", "Settings"), 5, "the settings dialog to close")
    wait_until(lambda: len(log_lines(app, state)) == 100, 5, "the log window cut to 100 lines")
    counts = line_counts_for(app, state, 1.5)
    assert counts == {100}, "line counts of a log window of 100 over three updates"
    state.logging["MaxUiLogLines"] = 100


def line_counts_for(app, state, seconds):
    """The distinct line counts the log view shows while it is watched for `seconds` (the view
    takes the queued texts twice a second; they are all alike, so only the count tells)."""
    counts = set()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        counts.add(len(log_lines(app, state)))
        time.sleep(0.05)
    return counts


def step_leave_again_through_file_exit(app, state):
    step_leave_through_file_exit(app, state)
    with open(log_file(app)) as f:
        lines = f.read().splitlines()
    assert lines.count("Application started") == 1, "one start logged into the file"


def test_sending_from_the_window(korvane, receiver, name_server):
    name_server()  # the failed lookup is told "no such name" by the test's own server
    state = State(receiver)
    app = korvane(initial_settings(state)).start()
    step_window_shows_the_settings_file(app, state)
    step_single_message(app, state)
    step_typed_payload_and_uneven_digits(app, state)
    step_failed_lookup_shows_the_error_box(app, state)
    step_automatic_sending_to_the_group(app, state)
    step_leave_through_file_exit(app, state)


def test_log_window_dialogs_and_the_next_run(korvane, receiver):
    state = State(receiver)
    app = korvane(initial_settings(state)).start()
    step_log_window_shows_application_started(app, state)
    step_settings_dialog_turns_on_the_log_file(app, state)
    step_about_dialog(app, state)
    step_leave_through_file_exit(app, state)
    step_start_again_with_a_refused_bind_address(app, state)
    step_log_file_receives_texts(app, state)
    step_log_window_keeps_its_capacity(app, state)
    step_leave_again_through_file_exit(app, state)
