"""End-to-end: nothing lost, nothing false.

- every end of a run of automatic sending logs its totals, equal to what a receiver on 127.0.0.1
  got: SIGTERM (what a session's end does) and a display that goes away;
- two windows on one settings file: the second says at once that the file is another process's
  and never writes it, so the first one's changes stay; once the first is killed, the second's
  next change is saved, its notice leaves the status line and its log says the file is written
  again;
- the log file under LANGUAGE=de holds no German: the system's error text in a logged notice
  (a settings folder on a read-only file system) is English; once the folder can be written
  again, the close writes the file and the log says so.
Everything runs inside a private network namespace; the only destination is 127.0.0.1.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from korvane_e2e import namespace
from korvane_e2e.waiting import wait_until

SUMMARY = re.compile(r"^Automatic sending stopped: (\d+) datagrams, (\d+) bytes in "
                     r"([0-9.]+) s \(([0-9.]+) datagrams/s\), seed \d+$")


def log_lines(app):
    path = os.path.join(app.folder, "korvane.log")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace").splitlines()


def count_until_quiet(receiver, seconds):
    """What arrives until nothing has come for `seconds`."""
    count = 0
    last = time.monotonic()
    while time.monotonic() - last < seconds:
        if receiver.receive(0.05) is not None:
            count += 1
            last = time.monotonic()
    return count


@pytest.mark.parametrize("ending", ["signal", "lost display"])
def test_every_end_of_a_run_logs_its_totals(korvane, receiver, new_desktop, ending):
    rx = receiver("127.0.0.1", buffer_size=4 << 20)
    settings = {
        "Logging": {"LogToFile": True},
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520, "AppHeight": 420},
        "udpClient": {"address": "127.0.0.1", "port": rx.port, "autoSend": True,
                      "dataText": "c0ffee", "sendIntervalMin": 50, "sendIntervalMax": 50,
                      "datagramsPerTickMin": 10, "datagramsPerTickMax": 10},
    }
    desktop = new_desktop("xvfb")
    app = korvane(settings, desktop=desktop).start()
    received = 0
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        if rx.receive(0.05) is not None:
            received += 1
    assert received >= 100, "automatic sending runs: %d datagrams in 2 s" % received
    if ending == "signal":
        app.app.send_signal(signal.SIGTERM)
        assert app.wait_exit(15) == 0, "a signal closes the window: exit code 0"
    else:
        desktop.display.stop()  # the X server goes away under the window
        app.wait_exit(15)
    received += count_until_quiet(rx, 0.5)
    summary = [m for m in map(SUMMARY.match, log_lines(app)) if m]
    assert len(summary) == 1, "one totals line in the log file: %s" % log_lines(app)[-5:]
    count, size = int(summary[0].group(1)), int(summary[0].group(2))
    assert count == received, "the totals count %d, the receiver got %d" % (count, received)
    assert size == 3 * received, "bytes %d for %d datagrams of 3" % (size, received)


def in_use_text(settings_file, pid):
    return ("Settings file %s is in use by another running Korvane (process %d): changes made "
            "here are not saved" % (settings_file, pid))


def saved_udp(app):
    with open(app.settings_file) as f:
        return json.load(f)["udpClient"]


def test_two_windows_on_one_settings_file(korvane, new_desktop):
    settings = {"udpClient": {"address": "127.0.0.1", "port": 4711, "autoSend": False}}
    first = korvane(settings).start()
    # The second window on a display of its own, as in a second session of the same user: the
    # windows do not cover each other, and the user's runtime folder is the same.
    second = korvane(desktop=new_desktop("xvfb"), in_place=(first.folder, first.settings_file),
                     executable=first.executable,
                     environment={"XDG_RUNTIME_DIR": first.env["XDG_RUNTIME_DIR"]})
    second.start()
    told = in_use_text(first.settings_file, first.app.pid)
    wait_until(lambda: second.status_line() == told, 10, "the second window to say so")

    first.type_into(first.find("text", "Port"), "5001")
    wait_until(lambda: saved_udp(first)["port"] == 5001, 10, "the first window's change saved")
    second.type_into(second.find("text", "Address"), "127.0.0.2")
    second.type_into(second.find("text", "Port"), "6002")
    time.sleep(3)  # twice the time a change takes to be written
    assert saved_udp(first) == dict(saved_udp(first), address="127.0.0.1", port=5001), \
        "the second window wrote nothing: %s" % saved_udp(first)

    # Killed, the first window no longer holds the file: the second's next change is saved.
    first.app.kill()
    first.app.wait()
    second.type_into(second.find("text", "Port"), "6003")
    wait_until(lambda: saved_udp(second)["port"] == 6003, 10, "the second window's change saved")
    assert saved_udp(second)["address"] == "127.0.0.2"
    wait_until(lambda: second.status_line() != told, 5, "the notice to leave the status line")
    second.menu("View", "Log")
    log_window = second.find_dialog("frame", "Log")
    lines = wait_until(lambda: [line for line in second.text_of(
        second.find("text", within=log_window)).split("\n")], 5, "the log window")
    assert told in lines, "the log says whose the file was"
    written_again = "Settings file %s: written again" % first.settings_file
    wait_until(lambda: written_again in second.text_of(
        second.find("text", within=log_window)).split("\n"), 5, "the log says it is mended")
    second.menu("File", "Exit")
    assert second.wait_exit(15) == 0


def test_the_log_file_has_no_german(korvane, isolation, executable):
    if not isolation.private_mounts:
        pytest.skip("no private mount namespace for a read-only file system of the test's own")
    app = korvane({}, environment={"LANGUAGE": "de", "LANG": "C.UTF-8"})
    shutil.copytree(os.path.join(os.path.dirname(executable), "translations"),
                    os.path.join(app.folder, "translations"))
    folder = app.folder + ".settings"
    os.mkdir(folder)
    namespace.mount(["-t", "tmpfs", "-o", "size=65536", "tmpfs"], folder)
    try:
        settings_file = os.path.join(folder, "mine.json")
        with open(settings_file, "w") as f:
            json.dump({"Logging": {"LogToFile": True},
                       "udpClient": {"address": "127.0.0.1", "port": 4711}}, f)
        namespace.mount(["-o", "remount,ro"], folder)
        app.arguments = ["--settings", settings_file]
        app.start()
        told = "Settings cannot be saved: the folder %s is not writable (Read-only file system)" \
            % folder
        wait_until(lambda: told in log_lines(app), 10, "the notice in the log file")
        german = [line for line in log_lines(app)
                  if re.search(r"[äöüÄÖÜß„“]|Datei|nicht|kann", line)]
        assert not german, "German in the log file: %s" % german
        # The window itself speaks German.
        bar = app.find("status bar", "Statuszeile")
        labels = sorted((bar.getChildAtIndex(i) for i in range(bar.childCount)),
                        key=lambda a: app.extents(a)[0])
        assert labels[1].name.startswith("Einstellungen"), labels[1].name
        # Once the folder can be written again, the close's write succeeds and the log says the
        # trouble is over.
        namespace.mount(["-o", "remount,rw"], folder)
        app.app.send_signal(signal.SIGTERM)
        assert app.wait_exit(15) == 0
        assert "Settings file %s: written again" % settings_file in log_lines(app)
        with open(settings_file) as f:
            assert json.load(f)["frmMain"], "the close wrote the whole file"
    finally:
        app.stop()
        subprocess.run(["umount", "-l", folder])
        shutil.rmtree(folder, ignore_errors=True)
