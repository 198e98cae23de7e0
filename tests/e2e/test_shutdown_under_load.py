"""End-to-end: the application asked to close while automatic sending runs flat out.

Automatic sending ticks every millisecond with 128 datagrams a tick to a receiver on 127.0.0.1.
Once datagrams flow, the windows are closed the way a window manager or a session manager's
logout closes them (WM_DELETE_WINDOW), or the process gets the signal that a session's end, a
kill or Ctrl+C in a terminal sends (SIGTERM, SIGHUP, SIGINT). Each time the process must end
with exit code 0 and leave a complete settings file beside the executable, and nothing else.
Three runs refuse every send (a bind address that is not the host's), so the logger writes to
its file during the close.
Everything runs inside a private network namespace; the only destination is 127.0.0.1.
"""

import json
import os
import signal
import time

import pytest

from korvane_e2e.waiting import wait_until

EXIT_DEADLINE = 10  # seconds from the close request to the end of the process
FLOW_WINDOW = 0.25  # seconds over which the rate is measured
FLOW_MINIMUM = 1000  # datagrams within FLOW_WINDOW: well above what a slow timer would give
FLOW_DEADLINE = 20
DATA = "00112233445566778899aabbccddeeff"

# Not an address of this host: every send is refused, and the refusal is logged.
REFUSED_BIND_ADDRESS = "192.0.2.1"
REFUSED_TEXT = "UDP client: Failed to bind to %s address" % REFUSED_BIND_ADDRESS
LOG_FILE_LIMIT = 8192  # bytes: the log file starts over several times a second

SENDING = "sending"  # datagrams flow to the receiver
REFUSED = "refused"  # every send is refused and logged into the log file


def prepared_settings(port, storm=SENDING):
    """Every key of every group, with values that are not the defaults where that is harmless,
    so the written file shows they came through."""
    settings = {
        "Logging": {"Flush": True, "LogToFile": False, "MaxFileSize": 1048576,
                    "MaxUiLogLines": 2000},
        "frmMain": {"AlwaysOnTop": False, "AppHeight": 420, "AppPositionX": 40,
                    "AppPositionY": 50, "AppWidth": 520, "Maximized": False},
        "frmStatistics": {"StatisticsHeight": 500, "StatisticsPositionX": 200,
                          "StatisticsPositionY": 120, "StatisticsWidth": 600},
        "udpClient": {"address": "127.0.0.1", "autoSend": True, "bindAddress": "127.0.0.1",
                      "dataText": DATA, "datagramsPerTickMax": 128, "datagramsPerTickMin": 128,
                      "port": port, "sendIntervalMax": 1, "sendIntervalMin": 1, "sendType": 0,
                      "unicastTtl": 9, "multicastTtl": 3, "multicastLoop": False,
                      "multicastInterface": "lo", "sequenceOffset": -1, "sequenceBytes": 8,
                      "timestampOffset": -1, "sendMode": 0, "rate": 5000,
                      "stopAfterCount": 4000000000, "stopAfterSeconds": 3600,
                      "randomSeed": 12345},
    }
    if storm == REFUSED:
        # Buffered writes, and a file that starts over again and again: the close meets the log
        # file in every state.
        settings["Logging"].update(Flush=False, LogToFile=True, MaxFileSize=LOG_FILE_LIMIT)
        settings["udpClient"]["bindAddress"] = REFUSED_BIND_ADDRESS
    return settings


def log_file(app):
    return os.path.join(app.folder, "korvane.log")


def start_storm(app, receiver, storm):
    """Starts the application with automatic sending on; returns once the storm is on."""
    receiver.drain()
    app.start()
    if storm == REFUSED:
        # The refusals flow once the log file has grown and started over.
        sizes = [0]

        def started_over():
            try:
                size = os.path.getsize(log_file(app))
            except FileNotFoundError:
                return False  # between its move aside and the new file
            sizes.append(size)
            return size < max(sizes)

        wait_until(started_over, FLOW_DEADLINE, "the log file to start over")
        assert receiver.count_for(FLOW_WINDOW) == 0, "nothing sent from a refused address"
        print("  log file started over after %d bytes" % max(sizes), flush=True)
        return
    deadline = time.monotonic() + FLOW_DEADLINE
    best = 0
    while True:
        assert app.app.poll() is None, \
            "the application ended by itself (code %s)" % app.app.returncode
        count = receiver.count_for(FLOW_WINDOW)
        best = max(best, count)
        if count >= FLOW_MINIMUM:
            break
        assert time.monotonic() < deadline, \
            "datagrams did not flow: at best %d in %.2f s" % (best, FLOW_WINDOW)
    payload = receiver.receive(1)
    assert payload == bytes.fromhex(DATA), "a datagram of the storm carries %r" % (payload,)
    print("  %d datagrams in %.2f s" % (count, FLOW_WINDOW), flush=True)


def check_clean_exit(app, asked_at):
    code = app.wait_exit(EXIT_DEADLINE)
    print("  exit %s after %.2f s" % (code, time.monotonic() - asked_at), flush=True)
    assert code == 0, "exit code %s" % code
    listing = app.folder_listing()
    expected_files = ["korvane", "korvane.json"]
    if app.prepared["Logging"]["LogToFile"]:
        # The file past its size limit is moved aside whole, never emptied.
        expected_files += ["korvane.log", "korvane.log.1"]
        check_log_file(app)
    assert listing == sorted(expected_files), \
        "the folder holds only %s: %s" % (expected_files, listing)
    with open(app.settings_file, "rb") as f:
        text = f.read()
    assert text.endswith(b"\n"), "the settings file ends with a line feed"
    saved = json.loads(text.decode("utf-8"))
    expected = app.prepared
    assert sorted(saved) == sorted(expected), "groups %s" % sorted(saved)
    for group, values in expected.items():
        assert sorted(saved[group]) == sorted(values), \
            "keys of %s: %s" % (group, sorted(saved[group]))
        for key, value in values.items():
            assert saved[group][key] == value and type(saved[group][key]) is type(value), \
                "%s.%s is %r, expected %r" % (group, key, saved[group][key], value)


def check_log_file(app):
    """Every text in the log file is whole: the buffered tail reached the file at exit."""
    with open(log_file(app), "rb") as f:
        text = f.read()
    assert text.endswith(b"\n"), "the log file ends with a whole line"
    lines = text.decode("ascii").splitlines()
    pointer = "Earlier lines of this log are in %s.1" % log_file(app)
    odd = [line for line in lines if line not in ("Application started", REFUSED_TEXT, pointer)
           and not line.startswith("Automatic sending stopped: ")]
    assert not odd, "%d cut or strange lines in the log file, first %r" % (len(odd), odd[:1])


def close_main_window(app):
    main_window = app.x_window("Korvane")
    asked_at = time.monotonic()
    app.ask_to_close(main_window)
    check_clean_exit(app, asked_at)


def open_log_window(app):
    app.menu("View", "Log")
    log = app.find_dialog("frame", "Log")
    # The first text, unless a storm of refusals has already pushed it out of the window.
    wait_until(lambda: {"Application started", REFUSED_TEXT} & set(
        app.text_of(app.find("text", within=log)).split("\n")), 5, "texts in the log window")
    return app.x_window("Log")


def close_main_window_while_the_log_window_shows(app):
    open_log_window(app)
    close_main_window(app)


def logout(main_first):
    def scenario(app):
        log_window = open_log_window(app)
        main_window = app.x_window("Korvane")
        order = [main_window, log_window] if main_first else [log_window, main_window]
        asked_at = time.monotonic()
        for window in order:
            app.ask_to_close(window)
        check_clean_exit(app, asked_at)
    return scenario


def log_window_closed_alone(app):
    """Closing the log window only hides it: sending goes on, and the main window still ends
    the application."""
    log_window = open_log_window(app)
    app.ask_to_close(log_window)
    wait_until(lambda: app.dialog_gone("frame", "Log"), 5, "the log window to hide")
    assert app.app.poll() is None, "closing the log window ended the application"
    assert app.x_window("Korvane", timeout=0), "the main window stays"
    close_main_window(app)


def sent_signal(number):
    def scenario(app):
        asked_at = time.monotonic()
        app.app.send_signal(number)
        check_clean_exit(app, asked_at)
    return scenario


def signal_while_the_settings_dialog_is_open(app):
    """The signal also closes a main window that a modal dialog holds."""
    app.menu("Configuration", "Settings")
    app.find_dialog("dialog", "Settings")
    sent_signal(signal.SIGTERM)(app)


SCENARIOS = [
    ("close the main window 1", close_main_window, SENDING),
    ("close the main window 2", close_main_window, SENDING),
    ("close the main window 3", close_main_window, SENDING),
    ("close the main window while the log window shows",
     close_main_window_while_the_log_window_shows, SENDING),
    ("logout, main window first", logout(main_first=True), SENDING),
    ("logout, log window first", logout(main_first=False), SENDING),
    ("close the log window, then the main window", log_window_closed_alone, SENDING),
    ("close the main window while every send is logged", close_main_window, REFUSED),
    ("logout while every send is logged", logout(main_first=True), REFUSED),
    ("SIGTERM", sent_signal(signal.SIGTERM), SENDING),
    ("SIGHUP", sent_signal(signal.SIGHUP), SENDING),
    ("SIGINT", sent_signal(signal.SIGINT), SENDING),
    ("SIGTERM while the settings dialog is open", signal_while_the_settings_dialog_is_open,
     SENDING),
    ("SIGTERM while every send is logged", sent_signal(signal.SIGTERM), REFUSED),
]


@pytest.mark.parametrize("scenario, storm", [
    pytest.param(scenario, storm, id=name) for name, scenario, storm in SCENARIOS])
def test_a_close_under_load(korvane, receiver, scenario, storm):
    receiver = receiver("127.0.0.1", buffer_size=4 * 1024 * 1024)
    prepared = prepared_settings(receiver.port, storm)
    app = korvane(prepared)
    app.prepared = prepared
    start_storm(app, receiver, storm)
    scenario(app)
