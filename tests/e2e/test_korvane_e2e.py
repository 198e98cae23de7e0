#!/usr/bin/python3
"""End-to-end: the built executable, driven through its window like a user would.

Usage: test_korvane_e2e.py <path of the built korvane executable>

Each step is a function taking the running application and the shared state; add new steps to
STEPS (they run in order, with the main window up; the last one leaves through File > Exit).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import korvane_driver as kd  # noqa: E402


class State:
    """What the steps share: the receivers and what was typed."""

    def __init__(self):
        self.unicast = kd.Receiver("127.0.0.1")
        self.group = kd.Receiver(group="225.1.1.1")
        self.typed = {}


def initial_settings(state):
    return {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520, "AppHeight": 420},
        "udpClient": {"address": "127.0.0.1", "port": state.unicast.port, "autoSend": False,
                      "dataText": "c0ffee", "sendIntervalMin": 1000, "sendIntervalMax": 1000},
    }


def step_window_shows_the_settings_file(app, state):
    kd.check(app.find("label", "3 B"), "the byte count of the data text")
    x, y, w, h = app.extents(app.frame)
    kd.check((x, y) == (40, 50), "window placed at %d,%d" % (x, y))
    kd.check(app.text_of(app.find("text", "Address")) == "127.0.0.1", "address shown")


def step_single_message(app, state):
    app.click(app.find("push button", "Send single message"))
    data = state.unicast.receive(5)
    kd.check(data == bytes.fromhex("c0ffee"), "single datagram received: %r" % (data,))
    kd.wait_until(lambda: app.status_line() == "Sent 3 byte(s)", 5, "the status line")


def step_typed_payload_and_uneven_digits(app, state):
    memo = app.find("text", "Data to send (hex string, e.g. ABCDEF0123456789)")
    app.type_into(memo, "0x01 0x02 0x03")
    kd.check(app.find("label", "3 B"), "three bytes")
    app.xdotool("type", " 4")  # one more digit: uneven
    kd.wait_until(lambda: app.status_line() == "Number of hex characters in data is uneven!", 5,
                  "the uneven-digit message")
    app.click(app.find("push button", "Send single message"))
    kd.wait_until(lambda: app.status_line() == "", 5, "the message cleared by the send")
    app.click(memo)
    app.xdotool("key", "ctrl+End")
    app.xdotool("type", "4")
    kd.check(app.find("label", "4 B"), "four bytes")
    state.typed["dataText"] = "0x01 0x02 0x03 44"
    kd.check(app.text_of(memo) == state.typed["dataText"], "memo text %r" % app.text_of(memo))
    kd.check(state.unicast.drain() == [], "nothing sent while the digits were uneven")


def step_failed_lookup_shows_the_error_box(app, state):
    address = app.find("text", "Address")
    app.type_into(address, "no-such-host.invalid")
    app.click(app.find("push button", "Send single message"))
    box = app.find_dialog("alert", "Korvane", timeout=15)
    kd.check("no-such-host.invalid" in "".join(
        a.name for a in app.find_all("label", within=box)), "the error names the host")
    app.press(app.find("push button", "OK", within=box))
    kd.wait_until(lambda: app.dialog_gone("alert", "Korvane"), 5, "the error box to close")


def step_automatic_sending_to_the_group(app, state):
    app.type_into(app.find("text", "Address"), "225.1.1.1")
    app.type_into(app.find("text", "Port"), str(state.group.port))
    app.type_into(app.find("text", "Interval (random) from"), "40")
    app.type_into(app.find("text", "Interval (random) to"), "60")
    # The two datagrams-per-tick lists, left to right; on Linux a list is named by its item.
    lists = [c for c in app.find_all("combo box") if c.name != "whole buffer"]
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
        kd.check(data is not None, "automatic datagrams stopped after %d" % len(got))
        got.append(data)
    kd.check(all(d == payload for d in got), "every datagram carries the memo's payload")
    kd.check(state.unicast.drain() == [], "nothing went to the old address")
    state.typed["autoSend"] = True


def step_leave_through_file_exit(app, state):
    app.menu("File", "Exit")
    code = app.wait_exit(15)
    kd.check(code == 0, "exit code %s" % code)
    saved = app.saved_settings()
    conf = saved["udpClient"]
    for key, value in state.typed.items():
        kd.check(conf.get(key) == value, "settings file: %s is %r, typed %r"
                 % (key, conf.get(key), value))
    frm = saved["frmMain"]
    kd.check((frm["AppPositionX"], frm["AppPositionY"]) == (40, 50),
             "window position stored: %r" % frm)
    kd.check(frm["Maximized"] is False, "not maximized")


STEPS = [
    step_window_shows_the_settings_file,
    step_single_message,
    step_typed_payload_and_uneven_digits,
    step_failed_lookup_shows_the_error_box,
    step_automatic_sending_to_the_group,
    step_leave_through_file_exit,
]


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: test_korvane_e2e.py <korvane executable>")
        return 2
    state = State()
    app = kd.Korvane(sys.argv[1], initial_settings(state))
    failed = False
    try:
        app.start()
        for step in STEPS:
            print("step: " + step.__name__, flush=True)
            step(app, state)
    except Exception as e:  # a failed check, or the driver itself
        failed = True
        print("FAILED: %s: %s" % (type(e).__name__, e), flush=True)
    finally:
        app.stop()
        if failed:
            app.print_output()
        app.remove_folder()
    if not failed:
        print("PASSED: %d steps" % len(STEPS))
    return 1 if failed else 0


if __name__ == "__main__":
    kd.run_isolated(main)
