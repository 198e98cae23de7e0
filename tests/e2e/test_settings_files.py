"""End-to-end: settings files that a start cannot simply read, and a close that cannot write.

- hand-edited files the JSON reader refuses (a number too large, a trailing comma): after a
  start and a close the user's original bytes are in korvane.json.bak, the status line and the
  log window said so, and the file the close wrote reads whole;
- a FIFO in the settings file's place: the window opens in the usual time, says so, and the
  close ends the process and leaves the FIFO as it was.
- a close on a full disk (inside the test's private mount namespace; ctest runs it as an entry
  of its own): the folder is a small tmpfs with no free block and no free inode; the close ends
  the process, the old file is still whole and valid, and the failure was reported on stderr;
  and a write after a change on a full disk, told until a later write finds room again.
Everything runs inside a private network namespace; the only destination is 127.0.0.1.
"""

import json
import os
import shutil
import stat
import subprocess
import time

import pytest

from korvane_e2e import namespace
from korvane_e2e.waiting import wait_until

USUAL_START = 10  # seconds: well above a start under load, far below a blocked one


def user_file(last_member):
    """A hand edit of a file with the user's own address and port."""
    return ('{\n   "udpClient" : {\n      "address" : "127.0.0.1",\n      "port" : 4711,\n'
            '      %s\n   }\n}\n' % last_member).encode()


def log_lines(app, window):
    text = app.text_of(app.find("text", within=window))
    return text.split("\n") if text else []


def close_as_a_user(app):
    app.ask_to_close(app.x_window("Korvane"))
    code = app.wait_exit(10)
    assert code == 0, "exit code %s" % code


UNREAD_CASES = [
    ("a number too large", user_file('"sendIntervalMax" : 1e400'),
     "'1e400' is not a number."),
    ("a trailing comma", user_file('"sendType" : 1,'), "line 6, column 4"),
]


@pytest.mark.parametrize("name, original, said", [
    pytest.param(*case, id=case[0]) for case in UNREAD_CASES])
def test_an_unread_file_is_kept(korvane, name, original, said):
    app = korvane({})
    with open(app.settings_file, "wb") as f:
        f.write(original)
    app.start()
    wait_until(lambda: "was not read whole" in app.status_line(), 10,
               "the status line to tell that the file was not read whole")
    status = app.status_line()
    assert said in status, "%s: the status line names what was not read: %r" % (name, status)
    assert app.settings_file + ".bak" in status, "the status line names the copy: %r" % status
    app.menu("View", "Log")
    window = app.find_dialog("frame", "Log")
    wait_until(lambda: status in log_lines(app, window), 5, "the notice in the log window")
    close_as_a_user(app)

    with open(app.settings_file + ".bak", "rb") as f:
        assert f.read() == original, "%s: the original bytes are in the copy" % name
    written = app.saved_settings()  # the close wrote a whole document
    assert written["udpClient"]["address"] == "225.1.1.1", \
        "%s: the file was not read, so the defaults were written" % name
    assert app.folder_listing() == ["korvane", "korvane.json", "korvane.json.bak"], \
        "%s: files beside the executable: %r" % (name, app.folder_listing())


def test_a_fifo_is_left_alone(korvane):
    app = korvane({})
    os.remove(app.settings_file)
    os.mkfifo(app.settings_file)
    app.start()  # would never see a window if the start opened the FIFO
    took = time.monotonic() - app.started_at
    assert took < USUAL_START, "the window came after %.1f s" % took
    wait_until(lambda: "is not a regular file" in app.status_line(), 10,
               "the status line to tell about the FIFO")
    close_as_a_user(app)
    assert stat.S_ISFIFO(os.lstat(app.settings_file).st_mode), "the FIFO is still there"
    assert app.folder_listing() == ["korvane", "korvane.json"], \
        "files beside the executable: %r" % app.folder_listing()


def fill(folder):
    """Takes every free block and every free inode of the file system holding `folder`."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for size in (65536, 4096, 1):
            try:
                while True:
                    f.write(b"f" * size)
            except OSError:
                pass
    for i in range(100000):
        try:
            open(os.path.join(folder, "inode%d" % i), "wb").close()
        except OSError:
            return


def test_a_close_on_a_full_disk_keeps_the_old_file(korvane, isolation):
    if not isolation.private_mounts:
        pytest.skip("no private mount namespace for a tmpfs of the test's own")
    # About 3 KB: the in-place write needs room beyond the file's own page, which is not there.
    settings = {"udpClient": {"address": "127.0.0.1", "port": 4711, "dataText": "c0" * 1500}}
    app = korvane(settings)
    # The executable's folder becomes a small tmpfs holding the executable and its settings.
    size = os.path.getsize(app.executable) + 256 * 1024
    hidden = app.folder + ".original"
    shutil.copytree(app.folder, hidden)
    namespace.mount(["-t", "tmpfs", "-o", "size=%d,nr_inodes=64" % size, "tmpfs"], app.folder)
    try:
        for name in ("korvane", "korvane.json"):
            shutil.copy2(os.path.join(hidden, name), os.path.join(app.folder, name))
        with open(app.settings_file, "rb") as f:
            old = f.read()
        app.start()
        # The disk is full before the change, so that neither the write soon after it nor the
        # close's can keep it.
        fill(app.folder)
        app.type_into(app.find("text", "Port"), "5000")
        close_as_a_user(app)
        with open(app.settings_file, "rb") as f:
            assert f.read() == old, "the old settings file is unchanged"
        assert json.loads(old)["udpClient"]["port"] == 4711, "and whole"
        with open(app.output, errors="replace") as f:
            output = f.read()
        told = "Settings were not saved: cannot write %s: No space left on device" \
            % app.settings_file
        assert told in output, "stderr tells the failure: %r" % output[-500:]
    finally:
        app.stop()
        subprocess.run(["umount", "-l", app.folder])
        shutil.rmtree(hidden, ignore_errors=True)


def test_a_full_disk_notice_goes_once_the_disk_has_room(korvane, isolation):
    """A write after a change fails on a full disk and says so; once there is room again, the
    next change is written, the notice leaves the status line and the log says it is mended."""
    if not isolation.private_mounts:
        pytest.skip("no private mount namespace for a tmpfs of the test's own")
    settings = {"udpClient": {"address": "127.0.0.1", "port": 4711, "dataText": "c0" * 1500}}
    app = korvane(settings)
    size = os.path.getsize(app.executable) + 256 * 1024
    hidden = app.folder + ".original"
    shutil.copytree(app.folder, hidden)
    namespace.mount(["-t", "tmpfs", "-o", "size=%d,nr_inodes=64" % size, "tmpfs"], app.folder)
    try:
        for name in ("korvane", "korvane.json"):
            shutil.copy2(os.path.join(hidden, name), os.path.join(app.folder, name))
        app.start()
        app.menu("View", "Log")
        log_window = app.find_dialog("frame", "Log")

        def logged():
            return app.text_of(app.find("text", within=log_window)).split("\n")

        fill(app.folder)
        app.type_into(app.find("text", "Port"), "5000")
        told = "Settings were not saved: cannot write %s: No space left on device" \
            % app.settings_file
        wait_until(lambda: app.status_line() == told, 10, "the full disk told")
        wait_until(lambda: told in logged(), 5, "the full disk in the log window")

        for name in os.listdir(app.folder):
            if name == "filler" or name.startswith("inode"):
                os.remove(os.path.join(app.folder, name))
        app.type_into(app.find("text", "Port"), "5001")
        wait_until(lambda: app.saved_settings()["udpClient"]["port"] == 5001, 10,
                   "the change written once there is room")
        wait_until(lambda: app.status_line() != told, 5, "the notice to leave the status line")
        mended = "Settings file %s: written again" % app.settings_file
        wait_until(lambda: mended in logged(), 5, "the log to say it is mended")
        assert logged().count(mended) == 1
        close_as_a_user(app)
    finally:
        app.stop()
        subprocess.run(["umount", "-l", app.folder])
        shutil.rmtree(hidden, ignore_errors=True)
