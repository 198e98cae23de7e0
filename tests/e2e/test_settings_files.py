#!/usr/bin/python3
"""End-to-end: settings files that a start cannot simply read, and a close that cannot write.

Usage: test_settings_files.py <path of the built korvane executable> [--full-disk]

Without --full-disk:
- hand-edited files the JSON reader refuses (a number too large, a trailing comma): after a
  start and a close the user's original bytes are in korvane.json.bak, the status line and the
  log window said so, and the file the close wrote reads whole;
- a FIFO in the settings file's place: the window opens in the usual time, says so, and the
  close ends the process and leaves the FIFO as it was.
With --full-disk (inside a private mount namespace that the test makes itself): the folder is a
small tmpfs with no free block and no free inode; the close ends the process, the old file is
still whole and valid, and the failure was reported on stderr.
Everything runs inside a private network namespace; the only destination is 127.0.0.1.
"""

import json
import os
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import korvane_driver as kd  # noqa: E402

MOUNT_STAGE = "KORVANE_E2E_MOUNTNS"
USUAL_START = 10  # seconds: well above a start under load, far below a blocked one


def user_file(last_member):
    """A hand edit of a file with the user's own address and port."""
    return ('{\n   "udpClient" : {\n      "address" : "127.0.0.1",\n      "port" : 4711,\n'
            '      %s\n   }\n}\n' % last_member).encode()


UNREAD_CASES = [
    ("a number too large", user_file('"sendIntervalMax" : 1e400'),
     "'1e400' is not a number."),
    ("a trailing comma", user_file('"sendType" : 1,'), "line 6, column 4"),
]


def log_lines(app, window):
    text = app.text_of(app.find("text", within=window))
    return text.split("\n") if text else []


def close_as_a_user(app):
    app.ask_to_close(app.x_window("Korvane"))
    code = app.wait_exit(10)
    kd.check(code == 0, "exit code %s" % code)


def unread_file_is_kept(executable, desktop, name, original, said):
    with kd.Korvane(executable, {}, desktop) as app:
        with open(app.settings_file, "wb") as f:
            f.write(original)
        app.start()
        kd.wait_until(lambda: "was not read whole" in app.status_line(), 10,
                      "the status line to tell that the file was not read whole")
        status = app.status_line()
        kd.check(said in status, "%s: the status line names what was not read: %r" % (name, status))
        kd.check(app.settings_file + ".bak" in status, "the status line names the copy: %r" % status)
        app.menu("View", "Log")
        window = app.find_dialog("frame", "Log")
        kd.wait_until(lambda: status in log_lines(app, window), 5, "the notice in the log window")
        close_as_a_user(app)

        with open(app.settings_file + ".bak", "rb") as f:
            kd.check(f.read() == original, "%s: the original bytes are in the copy" % name)
        written = app.saved_settings()  # the close wrote a whole document
        kd.check(written["udpClient"]["address"] == "225.1.1.1",
                 "%s: the file was not read, so the defaults were written" % name)
        kd.check(app.folder_listing() == ["korvane", "korvane.json", "korvane.json.bak"],
                 "%s: files beside the executable: %r" % (name, app.folder_listing()))


def fifo_is_left_alone(executable, desktop):
    with kd.Korvane(executable, {}, desktop) as app:
        os.remove(app.settings_file)
        os.mkfifo(app.settings_file)
        app.start()  # would never see a window if the start opened the FIFO
        took = time.monotonic() - app.started_at
        kd.check(took < USUAL_START, "the window came after %.1f s" % took)
        kd.wait_until(lambda: "is not a regular file" in app.status_line(), 10,
                      "the status line to tell about the FIFO")
        close_as_a_user(app)
        kd.check(stat.S_ISFIFO(os.lstat(app.settings_file).st_mode), "the FIFO is still there")
        kd.check(app.folder_listing() == ["korvane", "korvane.json"],
                 "files beside the executable: %r" % app.folder_listing())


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


def full_disk_close_keeps_the_old_file(executable):
    # About 3 KB: the in-place write needs room beyond the file's own page, which is not there.
    settings = {"udpClient": {"address": "127.0.0.1", "port": 4711, "dataText": "c0" * 1500}}
    app = kd.Korvane(executable, settings)
    # The executable's folder becomes a small tmpfs holding the executable and its settings.
    size = os.path.getsize(app.executable) + 256 * 1024
    hidden = app.folder + ".original"
    shutil.copytree(app.folder, hidden)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,nr_inodes=64" % size, "tmpfs",
                    app.folder], check=True)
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
            kd.check(f.read() == old, "the old settings file is unchanged")
        kd.check(json.loads(old)["udpClient"]["port"] == 4711, "and whole")
        with open(app.output, errors="replace") as f:
            output = f.read()
        kd.check("Settings were not saved: cannot write %s: No space left on device"
                 % app.settings_file in output, "stderr tells the failure: %r" % output[-500:])
    except Exception:
        app.print_output()
        raise
    finally:
        app.stop()
        subprocess.run(["umount", "-l", app.folder])
        shutil.rmtree(hidden, ignore_errors=True)
        app.remove_folder()


def main():
    args = [a for a in sys.argv[1:] if a != "--full-disk"]
    if len(args) != 1 or not os.access(args[0], os.X_OK):
        print("usage: test_settings_files.py <korvane executable> [--full-disk]")
        return 2
    # One X server and accessibility bus for every run: this process's accessibility client
    # stays bound to the first bus it meets.
    desktop = kd.Desktop()
    try:
        if "--full-disk" in sys.argv:
            print("case: a close on a full disk", flush=True)
            full_disk_close_keeps_the_old_file(args[0])
        else:
            for name, original, said in UNREAD_CASES:
                print("case: " + name, flush=True)
                unread_file_is_kept(args[0], desktop, name, original, said)
            print("case: a FIFO as the settings file", flush=True)
            fifo_is_left_alone(args[0], desktop)
    except Exception as e:
        print("FAILED: %s: %s" % (type(e).__name__, e), flush=True)
        return 1
    finally:
        desktop.stop()
    print("PASSED")
    return 0


def enter_private_mount_namespace():
    """The full-disk case mounts a tmpfs; only inside a mount namespace of its own."""
    if os.environ.get(MOUNT_STAGE) is None:
        if subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            kd.skip("no private mount namespace can be made here (unshare -m)")
        env = dict(os.environ, **{MOUNT_STAGE: "1"})
        os.execve("/usr/bin/unshare", ["unshare", "-m", "--propagation", "private", "--",
                                       kd.PYTHON, os.path.abspath(sys.argv[0])] + sys.argv[1:],
                  env)


if __name__ == "__main__":
    if "--full-disk" in sys.argv:
        enter_private_mount_namespace()
    kd.run_isolated(main)
