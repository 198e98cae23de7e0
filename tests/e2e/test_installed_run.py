"""End-to-end: Korvane installed like a desktop application, into a folder it cannot write.

The build is installed with `cmake --install` into a temporary DESTDIR (prefix /usr), with a
settings file beside the installed executable as the administrator's starting point; the
installed tree is then a read-only bind mount in the test's private mount namespace (so it is
read-only for root too). The installed files are checked, and the installed executable is run
three times, with a home, XDG folders and runtime folder of the test's own:

1. no settings of the user's own yet: the window starts from the file beside the executable; a
   datagram sent to 127.0.0.1; the about dialog tells where the files are; File > Exit writes
   the settings into $XDG_CONFIG_HOME/korvane/korvane.json;
2. the next start reads them back, and the log file goes to $XDG_STATE_HOME/korvane/;
3. with a configuration folder that cannot be made either, the user is told at start, in the
   status line and the log window, and the close still ends the program normally.

When the test runs as root, the installed executable is also run twice as an ordinary user
(setpriv to nobody, with a home of that user's own and no XDG variables): its settings go to
~/.config/korvane/korvane.json, and the next start reads them back (the window is placed where
the file says). That run has no accessibility bus (the session's bus belongs to root), so it is
closed the way a window manager closes it.
"""

import glob
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile

import pytest

from korvane_e2e import namespace
from korvane_e2e.display import connect
from korvane_e2e.processes import require_tool
from korvane_e2e.program import Korvane
from korvane_e2e.waiting import wait_until

NOBODY = 65534
PREFIX = "/usr"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
METAINFO = "org.example.korvane.metainfo.xml"


def paths(base):
    root = os.path.join(base, "root")
    bindir = root + PREFIX + "/bin"
    share = root + PREFIX + "/share"
    return {
        "base": base,
        "root": root,
        "bindir": bindir,
        "executable": os.path.join(bindir, "korvane"),
        "starting": os.path.join(bindir, "korvane.json"),
        "share": share,
        "home": os.path.join(base, "home"),
        "config": os.path.join(base, "config"),
        "state": os.path.join(base, "state"),
        "settings": os.path.join(base, "config", "korvane", "korvane.json"),
        "log": os.path.join(base, "state", "korvane", "korvane.log"),
        # Inside the read-only tree: a configuration folder that cannot be made.
        "unmakeable": os.path.join(share, "no-such-config"),
        # The ordinary user's home, with the default XDG folders under it.
        "user_home": os.path.join(base, "ordinary"),
    }


STARTING_PORT = 9  # discard: nothing is sent before the user types a port
STARTING_SETTINGS = {
    "frmMain": {"AppPositionX": 60, "AppPositionY": 40, "AppWidth": 520, "AppHeight": 400},
    "Logging": {"MaxUiLogLines": 300},
    "udpClient": {"address": "127.0.0.1", "port": STARTING_PORT, "autoSend": False,
                  "dataText": "5a 5b 5c"},
}


@pytest.fixture(scope="module")
def installed(build_dir, isolation):
    """The paths (see paths()) of the build installed into a temporary folder, whose install
    tree is read-only; removed after the module."""
    if not isolation.private_mounts:
        pytest.skip("no private mount namespace for a read-only install tree")
    require_tool("cmake")
    p = paths(tempfile.mkdtemp(prefix="korvane-installed-"))
    read_only = False
    try:
        env = dict(os.environ, DESTDIR=p["root"])
        result = subprocess.run(["cmake", "--install", build_dir, "--prefix", PREFIX], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert result.returncode == 0, "cmake --install:\n" + result.stdout
        with open(p["starting"], "w") as f:
            json.dump(STARTING_SETTINGS, f, indent=3)
        for folder in (p["home"], p["config"], p["state"]):
            os.mkdir(folder, 0o700)
        if isolation.real_root:
            os.chmod(p["base"], 0o755)  # the ordinary user reaches the install tree and its home
            os.mkdir(p["user_home"], 0o700)
            os.mkdir(os.path.join(p["user_home"], "runtime"), 0o700)
            for folder in (p["user_home"], os.path.join(p["user_home"], "runtime")):
                os.chown(folder, NOBODY, NOBODY)
        namespace.bind_mount(p["root"], p["root"])
        read_only = True
        namespace.mount(["-o", "remount,bind,ro"], p["root"])
        yield p
    finally:
        if read_only:  # underneath, the tree can be removed
            subprocess.run(["umount", "-l", p["root"]])
        shutil.rmtree(p["base"], ignore_errors=True)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is a PNG image"
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def check_installed_files(p):
    share = p["share"]
    assert os.access(p["executable"], os.X_OK), "the executable in %s/bin" % PREFIX
    entry = desktop_entry(os.path.join(share, "applications", "korvane.desktop"))
    assert entry.get("Exec") == "korvane", "the menu entry starts korvane: %r" % entry
    # The entry's icon is found in the hicolor theme, in every size, and as a scalable picture.
    icon = entry.get("Icon")
    for size in ICON_SIZES:
        png = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", icon + ".png")
        assert png_size(png) == (size, size), "%s is %d x %d" % (png, size, size)
    svg = os.path.join(share, "icons", "hicolor", "scalable", "apps", icon + ".svg")
    with open(svg) as f:
        assert "<svg" in f.read(), "the scalable icon is an SVG picture"
    # The statistics plot's module, in the library folder the installed executable looks in.
    plot = glob.glob(os.path.join(p["root"] + PREFIX, "lib", "**", "korvane", "korvane-plot.so"),
                     recursive=True)
    assert len(plot) == 1, "the plot module under %s/lib/[<triplet>/]korvane: %r" % (PREFIX, plot)
    for name in ("korvane", "korvane-cli"):
        with gzip.open(os.path.join(share, "man", "man1", name + ".1.gz"), "rt") as f:
            assert f.readline().startswith(".TH %s 1" % name.upper()), "the manual page"
        # Where bash-completion looks for a command's completion: named after the command.
        with open(os.path.join(share, "bash-completion", "completions", name)) as f:
            assert re.search(r"complete -F \S+ %s$" % re.escape(name), f.read(), re.M), \
                "the bash completion of %s" % name
    cli = os.path.join(os.path.dirname(p["executable"]), "korvane-cli")
    assert subprocess.run([cli, "--version"], stdout=subprocess.PIPE,
                          text=True).stdout.startswith("korvane-cli "), "korvane-cli is installed"
    doc = os.path.join(share, "doc", "korvane")
    with open(os.path.join(doc, "copyright")) as f:
        assert f.readline().startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                       "copyright-format/1.0/"), "a machine-readable copyright"
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        assert f.readline().startswith("korvane ("), "a Debian changelog"
    version = subprocess.run([p["executable"], "--version"], stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ, HOME=p["home"])).stdout.split()[-1]
    with open(os.path.join(share, "metainfo", METAINFO)) as f:
        metainfo = f.read()
    assert '<release version="%s"' % version in metainfo, \
        "the AppStream release is the executable's version %s" % version
    assert '<launchable type="desktop-id">korvane.desktop</launchable>' in metainfo, \
        "the AppStream description names the menu entry"
    assert "<project_license>MIT</project_license>" in metainfo


def check_read_only(p):
    assert not os.access(p["bindir"], os.W_OK), "the install folder cannot be written"
    try:
        with open(os.path.join(p["bindir"], "probe"), "w"):
            pass
    except OSError:
        return
    raise AssertionError("a file could be made in the read-only install folder")


def user_env(p, config):
    return {"HOME": p["home"], "XDG_CONFIG_HOME": config, "XDG_STATE_HOME": p["state"]}


def sanitizer_env():
    """The sanitizers' settings of a sanitizer build (their suppressions among them), for a run in
    an environment of its own."""
    return {name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")}


class OrdinaryUserKorvane(Korvane):
    """The installed executable started as the user nobody, where it lies, from that user's
    home; found and closed through X."""

    def _launch(self, output_mode):
        env = dict(sanitizer_env(), PATH="/usr/bin:/bin", DISPLAY=self.env["DISPLAY"],
                   HOME=self.folder, XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                   QT_QPA_PLATFORM="xcb")
        with open(self.output, output_mode) as out:
            self.app = subprocess.Popen(
                ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                 "--pdeathsig", "KILL", "--", self.executable],
                cwd=self.folder, env=env, stdout=out, stderr=subprocess.STDOUT)

        def shown():
            assert self.app.poll() is None, \
                "the application ended at start (code %s)" % self.app.returncode
            return any(title == "Korvane" for _, title in self.top_level_windows())

        wait_until(shown, 30, "the main window of the ordinary user's run")

    def position(self):
        geometry = self.x_window("Korvane").get_geometry()
        return geometry.x, geometry.y

    def close(self):
        self.ask_to_close(self.x_window("Korvane"))
        code = self.wait_exit(15)
        assert code == 0, "exit code %s" % code


def window_icon_sizes(app):
    """The sizes of the pictures the main window gives the window manager (_NET_WM_ICON)."""
    from Xlib import X
    window = app.x_window("Korvane")
    d = app._display()
    prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    sizes, data, i = [], list(prop.value) if prop is not None else [], 0
    while i + 2 <= len(data):
        w, h = data[i], data[i + 1]
        sizes.append((w, h))
        i += 2 + w * h
    return sizes


def log_window_text(app):
    app.menu("View", "Log")
    window = app.find_dialog("frame", "Log")
    return app.text_of(app.find("text", within=window))


def exit_through_file_exit(app):
    app.menu("File", "Exit")
    code = app.wait_exit(15)
    assert code == 0, "exit code %s" % code


def first_run(app, p, receiver):
    port = app.find("text", "Port")
    assert app.text_of(port) == str(STARTING_PORT), "the port of the starting file is shown"
    assert app.text_of(app.find("text", "Address")) == "127.0.0.1", "address shown"
    assert (48, 48) in window_icon_sizes(app), "the window carries its icon"
    app.type_into(port, str(receiver.port))
    app.click(app.find("push button", "Send single message"))
    data = receiver.receive(5)
    assert data == bytes.fromhex("5a5b5c"), "datagram received: %r" % (data,)

    app.menu("Help", "About")
    dialog = app.find_dialog("dialog", "About")
    texts = [a.name for a in app.find_all("label", within=dialog)]
    for text in ("Settings", p["settings"], "Log file", p["log"]):
        assert text in texts, "%r in the about dialog: %s" % (text, texts)
    app.press(app.find("push button", "OK", within=dialog))
    wait_until(lambda: app.dialog_gone("dialog", "About"), 5, "the about dialog to close")
    exit_through_file_exit(app)

    saved = app.saved_settings()
    assert saved["udpClient"]["port"] == receiver.port, "the typed port is saved: %r" % saved
    assert saved["udpClient"]["dataText"] == "5a 5b 5c", "the starting data text is kept"
    assert saved["Logging"]["MaxUiLogLines"] == 300, "the starting capacity is kept"
    with open(p["starting"]) as f:
        assert json.load(f) == STARTING_SETTINGS, "the starting file is unchanged"
    assert sorted(os.listdir(p["bindir"])) == ["korvane", "korvane-cli", "korvane.json"], \
        "nothing new in the install folder: %s" % os.listdir(p["bindir"])
    # File logging on for the next run, as a user would set it in the settings dialog.
    saved["Logging"]["LogToFile"] = True
    with open(p["settings"], "w") as f:
        json.dump(saved, f)


def second_run(app, p, receiver):
    assert app.text_of(app.find("text", "Port")) == str(receiver.port), \
        "the port saved by the first run is read back"

    wait_until(lambda: os.path.exists(p["log"]), 10, "the log file " + p["log"])
    exit_through_file_exit(app)
    with open(p["log"]) as f:
        assert "Application started" in f.read().splitlines(), "the start is in the log file"
    assert app.saved_settings()["udpClient"]["port"] == receiver.port, "the port kept"


def third_run(app, p):
    told = ("Settings cannot be saved: the folder %s/korvane cannot be made "
            "(Read-only file system)" % p["unmakeable"])
    wait_until(lambda: app.status_line() == told, 10, "the warning in the status line")
    assert app.text_of(app.find("text", "Port")) == str(STARTING_PORT), \
        "the session starts from the starting file"
    wait_until(lambda: told in log_window_text(app).split("\n"), 5,
               "the warning in the log window")
    exit_through_file_exit(app)


def keep_the_server_up(desktop):
    """A client of our own for the whole test: an X server resets when its last client goes, and
    a program that connects during the reset is refused, so the runs never leave it alone."""
    return connect(desktop.env["DISPLAY"])


def test_installed_files(installed):
    p = installed
    check_installed_files(p)
    check_read_only(p)
    env = dict(os.environ, **user_env(p, p["config"]))
    help_text = subprocess.run([p["executable"], "--help"], env=env, stdout=subprocess.PIPE,
                               text=True).stdout
    assert "Settings file: %s\n" % p["settings"] in help_text, \
        "--help names the settings file in the user's folder"


def test_three_runs_with_the_users_folders(installed, desktop, korvane, receiver):
    p = installed
    receiver = receiver("127.0.0.1")
    app = korvane(executable=p["executable"], in_place=(p["home"], p["settings"]),
                  environment=user_env(p, p["config"]))
    keeper = keep_the_server_up(desktop)
    try:
        app.start()
        first_run(app, p, receiver)
        app.start_again()
        second_run(app, p, receiver)
        app.environment.update(user_env(p, p["unmakeable"]))
        app.start_again()
        third_run(app, p)
    finally:
        keeper.close()


def test_two_runs_as_an_ordinary_user(installed, isolation, korvane):
    if not isolation.real_root:
        pytest.skip("only root can start the program as another user")
    require_tool("setpriv")
    p = installed
    help_text = subprocess.run(
        ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--",
         p["executable"], "--help"],
        env=dict(sanitizer_env(), PATH="/usr/bin:/bin", HOME=p["user_home"]),
        stdout=subprocess.PIPE, text=True).stdout
    settings = os.path.join(p["user_home"], ".config", "korvane", "korvane.json")
    assert "Settings file: %s\n" % settings in help_text, "--help as an ordinary user"
    app = korvane(executable=p["executable"], in_place=(p["user_home"], settings),
                  run_class=OrdinaryUserKorvane)
    app.start()
    wait_until(lambda: app.position() == (60, 40), 5, "the window where the starting "
               "file puts it (at %s)" % (app.position(),))
    app.close()
    folder = os.stat(os.path.dirname(settings))
    assert (folder.st_uid, folder.st_mode & 0o777) == (NOBODY, 0o700), \
        "the user's own private folder holds the settings"
    assert os.stat(settings).st_uid == NOBODY, "the settings file is the user's"
    assert os.path.isdir(os.path.join(p["user_home"], ".local", "state", "korvane")), \
        "the log's folder under ~/.local/state"
    saved = app.saved_settings()
    assert saved["udpClient"]["port"] == STARTING_PORT, "the starting settings saved"
    saved["frmMain"].update(AppPositionX=150, AppPositionY=90)
    with open(settings, "w") as f:  # the file stays the user's
        json.dump(saved, f)
    app.start_again()
    wait_until(lambda: app.position() == (150, 90), 5, "the window where the user's "
               "file puts it (at %s)" % (app.position(),))
    app.close()
    assert app.saved_settings()["frmMain"]["AppPositionX"] == 150, "the position kept"
