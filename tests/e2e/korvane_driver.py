"""Runs the built Korvane executable the way a user does, for end-to-end tests.

The test process re-executes itself twice: first inside a private network and mount namespace
(only the loopback interface, with routes that keep multicast and broadcast on it), then inside a
private D-Bus session. There it starts its own X server and accessibility bus, copies the
executable into a temporary folder with a prepared settings file beside it, and starts it.
Widgets are found by role and name over the accessibility bus, as a screen reader finds them;
clicks and keystrokes go through the X server (xdotool), as a user's do.

Each test owns everything a desktop session shares: its network (so the X server's abstract
socket and every datagram stay in it), its X socket folder (a private folder over
/tmp/.X11-unix, so no other test's X server can take or remove its socket), its D-Bus session,
accessibility bus, home folder with its XDG folders, and a runtime folder of mode 700. Many tests
can therefore run at once. A test that needs a name server runs one on 127.0.0.1 (NameServer) and
points the system's resolver at it (use_name_server), which only the private mount namespace
sees.

Every wait has a deadline. Exit code 77 means the test was skipped.
"""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
STAGE = "KORVANE_E2E_STAGE"
UNSHARE = "/usr/bin/unshare"
PYTHON = "/usr/bin/python3"


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def _run(args):
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def run_isolated(main):
    """Runs main() inside a private network and mount namespace and D-Bus session; exits with
    its code. Where no mount namespace can be made, a network namespace alone still keeps the
    datagrams in (and name servers cannot be used)."""
    stage = os.environ.get(STAGE)
    script = os.path.abspath(sys.argv[0])
    if stage is None:
        for flags in (["-n", "-m"], ["-r", "-n", "-m"], ["-n"], ["-r", "-n"]):
            if _run([UNSHARE] + flags + ["true"]) == 0:
                env = dict(os.environ, **{STAGE: "netns"})
                os.execve(UNSHARE, [UNSHARE] + flags + ["--", PYTHON, script] + sys.argv[1:], env)
        skip("no private network namespace can be made here (unshare -n)")
    if stage == "netns":
        _enter_loopback_only_network()
        runner = shutil.which("dbus-run-session")
        if runner is None:
            skip("dbus-run-session is not installed")
        env = dict(os.environ, **{STAGE: "session"})
        os.execve(runner, [runner, "--", PYTHON, script] + sys.argv[1:], env)
    sys.exit(main())


def _enter_loopback_only_network():
    for args in (["ip", "link", "set", "lo", "up"],
                 ["ip", "route", "add", "224.0.0.0/4", "dev", "lo"],
                 ["ip", "route", "add", "255.255.255.255", "dev", "lo"]):
        if _run(args) != 0:
            skip("cannot configure the loopback interface: " + " ".join(args))
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        print("FAILED: the namespace has interfaces %s" % interfaces, flush=True)
        sys.exit(1)


def in_private_mount_namespace():
    """Whether this process has a mount namespace apart from the one the test was started in
    (mounts made here stay here): some ancestor that can be looked at lives in another one."""
    try:
        own = os.readlink("/proc/self/ns/mnt")
    except OSError:
        return False
    pid = os.getppid()
    while pid > 1:
        try:
            if os.readlink("/proc/%d/ns/mnt" % pid) != own:
                return True
        except OSError:
            pass  # another user's process, or one that has ended
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return False
    return False


_mounts_made_private = False


def _bind_mount(source, target):
    global _mounts_made_private
    check(in_private_mount_namespace(), "a bind mount over %s outside a private mount "
          "namespace would change the whole machine" % target)
    if not _mounts_made_private:
        # Whatever made the namespace, nothing mounted here may reach the machine's own mounts.
        check(_run(["mount", "--make-rprivate", "/"]) == 0, "mount --make-rprivate / failed")
        _mounts_made_private = True
    result = subprocess.run(["mount", "--bind", source, target], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    check(result.returncode == 0, "mount --bind %s %s: %s" % (source, target, result.stderr))


_private_x_sockets = None


def _use_private_x_socket_folder():
    """X servers put their socket files in /tmp/.X11-unix, a folder every test on the machine
    shares (it is not part of the network namespace), and an X server that starts or stops
    there may take or remove a socket of the same display number. Inside a private mount
    namespace this process gets a folder of its own in that place, once."""
    global _private_x_sockets
    if _private_x_sockets is not None or not in_private_mount_namespace():
        return
    folder = tempfile.mkdtemp(prefix="korvane-e2e-x11-")
    os.chmod(folder, 0o1777)
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    _bind_mount(folder, "/tmp/.X11-unix")
    _private_x_sockets = folder


def use_name_server(address="127.0.0.1", options=()):
    """Points the system's resolver, for this process and its children only, at a name server
    on `address` (inside this network namespace: one the test runs itself, see NameServer).
    `options` are resolv.conf options such as "timeout:1"; the system's defaults otherwise.
    Skips the test where there is no private mount namespace."""
    if not in_private_mount_namespace():
        skip("no private mount namespace for a resolv.conf of the test's own")
    folder = tempfile.mkdtemp(prefix="korvane-e2e-resolv-")
    path = os.path.join(folder, "resolv.conf")
    with open(path, "w") as f:
        f.write("nameserver %s\n" % address)
        if options:
            f.write("options %s\n" % " ".join(options))
    os.chmod(path, 0o644)
    _bind_mount(path, "/etc/resolv.conf")


class NameServer:
    """A tiny DNS server on 127.0.0.1:53 in the test's network namespace. It answers A queries
    for the names in `answers` (name -> IPv4 address), says "no such name" for every other name
    (an empty answer for other query types), or, when `silent`, never answers at all. It counts
    the queries for each name. With `delay` (seconds) every answer comes that much later, as from
    a slow name server."""

    def __init__(self, answers=None, silent=False, delay=0.0, address="127.0.0.1", port=53):
        import threading
        self._lock = threading.Lock()
        self._answers = {k.lower().rstrip("."): v for k, v in (answers or {}).items()}
        self.silent = silent
        self.delay = delay
        self._queries = {}
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, port))
        self.sock.settimeout(0.1)
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def set_answer(self, name, address):
        with self._lock:
            self._answers[name.lower().rstrip(".")] = address

    def queries(self, name=None):
        """How many queries came for `name` (for every name when None)."""
        with self._lock:
            if name is None:
                return sum(self._queries.values())
            return self._queries.get(name.lower().rstrip("."), 0)

    def stop(self):
        self._stopping = True
        self._thread.join(5)
        self.sock.close()

    def _serve(self):
        while not self._stopping:
            try:
                query, client = self.sock.recvfrom(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            parsed = self._parse(query)
            if parsed is None:
                continue
            name, qtype, question_end = parsed
            with self._lock:
                self._queries[name] = self._queries.get(name, 0) + 1
                address = self._answers.get(name)
                silent = self.silent
            if silent:
                continue
            reply = self._reply(query, question_end, qtype, address)
            if self.delay > 0:
                import threading
                later = threading.Timer(self.delay, self._send, (reply, client))
                later.daemon = True
                later.start()
            else:
                self._send(reply, client)

    def _send(self, reply, client):
        try:
            self.sock.sendto(reply, client)
        except OSError:
            pass  # stopped meanwhile

    @staticmethod
    def _parse(query):
        if len(query) < 12:
            return None
        labels, pos = [], 12
        while pos < len(query) and query[pos] != 0:
            length = query[pos]
            labels.append(query[pos + 1:pos + 1 + length].decode("ascii", "replace"))
            pos += 1 + length
        if pos + 5 > len(query):
            return None
        qtype = struct.unpack("!H", query[pos + 1:pos + 3])[0]
        return ".".join(labels).lower(), qtype, pos + 5

    @staticmethod
    def _reply(query, question_end, qtype, address):
        query_id = query[:2]
        recursion_desired = query[2] & 0x01
        answer = b""
        rcode = 3  # no such name
        if address is not None:
            rcode = 0
            if qtype == 1:
                answer = (struct.pack("!HHHIH", 0xC00C, 1, 1, 0, 4)
                          + socket.inet_aton(address))
        flags = struct.pack("!BB", 0x80 | recursion_desired, 0x80 | rcode)
        counts = struct.pack("!HHHH", 1, 1 if answer else 0, 0, 0)
        return query_id + flags + counts + query[12:question_end] + answer


def _die_with_parent():
    """Run in a child before it executes: the child is killed when the test process ends, so a
    test stopped from outside (a timeout) leaves no application, X server or bus behind."""
    import ctypes
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)


def _prefer_abstract_x_socket(unix_connect):
    """python-xlib connects through the socket file in /tmp/.X11-unix when it exists; that
    folder is shared with X servers in other network namespaces, which may use the same display
    number. The abstract socket belongs to this namespace's server, as libxcb (Qt, xdotool)
    prefers it."""
    original = unix_connect._get_unix_socket
    if getattr(original, "abstract_first", False):
        return

    def connect(address):
        if not address.startswith("\0"):
            try:
                return original("\0" + address)
            except OSError:
                pass
        return original(address)

    connect.abstract_first = True
    unix_connect._get_unix_socket = connect


def wait_until(condition, timeout, what):
    """Polls condition() until it returns something true; raises on the deadline."""
    deadline = time.monotonic() + timeout
    failure = None
    while True:
        try:
            value = condition()
        except Exception as e:  # the accessibility tree changes under our feet while the app works
            value = None
            failure = e
        if value:
            return value
        if time.monotonic() > deadline:
            last = " (last error: %s: %s)" % (type(failure).__name__, failure) if failure else ""
            raise AssertionError("timed out after %.0f s waiting for %s%s" % (timeout, what, last))
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Receiver:
    """A UDP socket on 127.0.0.1 or in a multicast group on the loopback interface."""

    def __init__(self, address="127.0.0.1", port=0, group=None, buffer_size=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if buffer_size:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer_size)
        self.sock.bind((group or address, port))
        if group:
            request = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("127.0.0.1"))
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, request)
        self.port = self.sock.getsockname()[1]

    def receive(self, timeout=5.0):
        """The next datagram's payload, or None when none comes in time."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(65536)
        except (socket.timeout, BlockingIOError):
            return None

    def drain(self):
        """Every datagram waiting now."""
        got = []
        while True:
            data = self.receive(0.0)
            if data is None:
                return got
            got.append(data)

    def count_for(self, seconds, limit=1000000):
        """How many datagrams arrive within the next `seconds` (at most `limit` are read)."""
        deadline = time.monotonic() + seconds
        count = 0
        while count < limit:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if self.receive(min(left, 0.05)) is not None:
                count += 1
        return count

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
        return False


def _end_process_group(process):
    """SIGTERM to a helper's process group, SIGKILL when it has not ended after 5 s."""
    if process is not None and process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class Desktop:
    """A private X server (no window manager) with an accessibility bus on it. Several runs of
    the application may share one: the accessibility client of this process stays bound to the
    first bus it meets."""

    LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def __init__(self, window_manager=False):
        """window_manager: also run openbox on the display, with a configuration folder of its
        own, as on a desktop (frames, maximizing, the close button)."""
        self.xvfb = None
        self.bus = None
        self.env = None
        self.runtime = None
        self.window_manager = window_manager
        self.wm = None
        self.wm_config = None
        self.home = None

    def start(self):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                skip(tool + " is not installed")
        if not os.access(self.LAUNCHER, os.X_OK):
            skip("at-spi2-core is not installed")
        try:
            import pyatspi  # noqa: F401  (python3-pyatspi)
        except ImportError:
            skip("python3-pyatspi is not installed")
        if self.window_manager and shutil.which("openbox") is None:
            skip("openbox is not installed")
        _use_private_x_socket_folder()
        self._start_xvfb()
        self._make_home()
        if self.window_manager:
            self._start_window_manager()
        # A runtime folder of our own, apart from the executable's folder (which then holds only
        # what the application writes there). The accessibility bus puts its socket in it:
        # without one it uses a fixed path under the home folder, shared with every other test
        # run on a display of the same number, and an application started later would reach the
        # bus of whichever run started last.
        self.runtime = tempfile.mkdtemp(prefix="korvane-e2e-runtime-")
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.bus = subprocess.Popen([self.LAUNCHER, "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=_die_with_parent)
        return self

    def another_display(self):
        """A second X server, for applications that share this desktop's home, runtime folder
        and accessibility bus (the accessibility client of this process stays bound to the first
        bus it meets), to end while this desktop goes on. Its stop() ends only that X server."""
        other = Desktop()
        other._start_xvfb()
        other.env = dict(self.env, DISPLAY=other.env["DISPLAY"])
        return other

    def _make_home(self):
        """A home folder of our own with its XDG folders: nothing the desktop's programs keep
        there (caches, recent files, the accessibility bus address) is shared with another
        test."""
        self.home = tempfile.mkdtemp(prefix="korvane-e2e-home-")
        folders = {"XDG_CONFIG_HOME": ".config", "XDG_CACHE_HOME": ".cache",
                   "XDG_DATA_HOME": ".local/share", "XDG_STATE_HOME": ".local/state"}
        self.env["HOME"] = self.home
        for variable, relative in folders.items():
            path = os.path.join(self.home, relative)
            os.makedirs(path, mode=0o700)
            self.env[variable] = path

    def _start_xvfb(self):
        """An X server on a display number of its own. Servers starting at the same moment race
        for the lock files in /tmp, which every test shares, and the loser ends at once; so the
        number is drawn at random from a wide range, and a server that ends before it is ready
        is started again on another number."""
        import random
        for attempt in range(5):
            number = self._try_xvfb(random.randrange(100, 30000))
            if number is not None:
                break
        check(number is not None, "Xvfb ended before it reported its display, five times")
        self.env = dict(os.environ, DISPLAY=":" + number)

    def _try_xvfb(self, display):
        """Starts Xvfb on `display`; returns the display number it reports once ready, or None
        when it ended first."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            # -noreset: by default the server starts over whenever its last client leaves (an
            # application run ending, the accessibility bus letting go), and a client that
            # connects meanwhile is refused ("could not connect to display").
            ["Xvfb", ":%d" % display, "-displayfd", str(write_end), "-screen", "0",
             "1280x1024x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            check(time.monotonic() < deadline, "Xvfb did not report its display in time")
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                self.xvfb.wait()
                self.xvfb = None
                return None
            number += chunk
        os.close(read_end)
        return number.decode().strip()

    def _start_window_manager(self):
        """openbox on this display, reading only its own copy of the system configuration; ready
        once it has claimed the screen (the EWMH check window on the root)."""
        self.wm_config = tempfile.mkdtemp(prefix="korvane-e2e-openbox-")
        os.makedirs(os.path.join(self.wm_config, "openbox"))
        shutil.copy("/etc/xdg/openbox/rc.xml", os.path.join(self.wm_config, "openbox"))
        wm_env = dict(self.env, XDG_CONFIG_HOME=self.wm_config, XDG_CONFIG_DIRS=self.wm_config)
        self.wm = subprocess.Popen(["openbox", "--config-file",
                                    os.path.join(self.wm_config, "openbox", "rc.xml")],
                                   env=wm_env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True,
                                   preexec_fn=_die_with_parent)
        try:
            from Xlib import X, display
            from Xlib.support import unix_connect
        except ImportError:
            skip("python3-xlib is not installed")
        _prefer_abstract_x_socket(unix_connect)
        d = display.Display(self.env["DISPLAY"])
        try:
            check_atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")

            def claimed():
                check(self.wm.poll() is None, "openbox ended at start")
                return d.screen().root.get_full_property(check_atom, X.AnyPropertyType)

            wait_until(claimed, 15, "openbox to manage the screen")
        finally:
            d.close()

    def stop(self):
        for process in (self.wm, self.bus, self.xvfb):
            _end_process_group(process)
        for folder in (self.runtime, self.wm_config, self.home):
            if folder is not None:
                shutil.rmtree(folder, ignore_errors=True)


class WaylandDesktop(Desktop):
    """A private Wayland compositor (weston, its headless backend) with an accessibility bus,
    and no X server: the application runs on Qt's Wayland platform. The compositor's socket is
    in the test's own runtime folder (mode 700)."""

    platform = "wayland"

    def __init__(self, width=1280, height=1024):
        super().__init__()
        self.size = (width, height)
        self.weston = None

    def start(self):
        if shutil.which("weston") is None:
            skip("weston is not installed")
        if not os.access(self.LAUNCHER, os.X_OK):
            skip("at-spi2-core is not installed")
        try:
            import pyatspi  # noqa: F401  (python3-pyatspi)
        except ImportError:
            skip("python3-pyatspi is not installed")
        self.env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        if self.env.get("LSAN_OPTIONS"):
            # Mesa's EGL drivers, which Qt's Wayland platform loads, keep allocations for the
            # process's life and are unloaded before a sanitizer build's leak check: only a full
            # unwind reaches the library that the suppressions name.
            self.env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self._make_home()
        self.runtime = tempfile.mkdtemp(prefix="korvane-e2e-runtime-")
        socket_name = "wayland-korvane"
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=socket_name)
        self.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + socket_name,
             "--width=%d" % self.size[0], "--height=%d" % self.size[1], "--no-config",
             "--idle-time=0"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=_die_with_parent)
        path = os.path.join(self.runtime, socket_name)

        def listening():
            check(self.weston.poll() is None, "weston ended at start")
            return os.path.exists(path)

        wait_until(listening, 15, "weston's socket")
        self.bus = subprocess.Popen([self.LAUNCHER, "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=_die_with_parent)
        return self

    def stop(self):
        for process in (self.bus, self.weston):
            _end_process_group(process)
        for folder in (self.runtime, self.home):
            if folder is not None:
                shutil.rmtree(folder, ignore_errors=True)


class Korvane:
    """One run of the application in a temporary folder, on a private X server (its own, or a
    shared Desktop)."""

    def __init__(self, executable, settings, desktop=None):
        self.folder = tempfile.mkdtemp(prefix="korvane-e2e-")
        self.executable = os.path.join(self.folder, "korvane")
        shutil.copy2(executable, self.executable)
        self.settings_file = os.path.join(self.folder, "korvane.json")
        with open(self.settings_file, "w") as f:
            json.dump(settings, f)
        self.output = self.folder + ".output.txt"
        self.desktop = desktop
        self.own_desktop = desktop is None
        self.app = None
        self.env = None
        self.frame = None
        self.x = None

    # --- start and stop -------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, failure, *details):
        """Ends the run however the block ended; the program's output is shown when it failed,
        and printed after the end, so it is whole."""
        self.stop()
        if failure is not None:
            self.print_output()
        self.remove_folder()
        return False

    def start(self):
        if self.desktop is None:
            self.desktop = Desktop()
        if self.desktop.env is None:
            self.desktop.start()
        self.env = self.desktop.env
        self._launch("w")
        return self

    def start_again(self):
        """Starts the application once more in the same folder, on the same X server and bus,
        after the previous run has ended; it reads the settings file that run left behind."""
        check(self.app is not None and self.app.poll() is not None,
              "the previous run is still going")
        self._launch("a")
        return self

    def _launch(self, output_mode):
        app_env = dict(self.env, QT_QPA_PLATFORM=getattr(self.desktop, "platform", "xcb"),
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.started_at = time.monotonic()
        with open(self.output, output_mode) as out:
            self.app = subprocess.Popen([self.executable], cwd=self.folder, env=app_env,
                                        stdout=out, stderr=subprocess.STDOUT,
                                        preexec_fn=_die_with_parent)
        def frame():
            check(self.app.poll() is None, "the application ended at start (code %s)"
                  % self.app.returncode)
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
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        if self.own_desktop and self.desktop is not None:
            self.desktop.stop()

    def remove_folder(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        if os.path.exists(self.output):
            os.remove(self.output)

    def print_output(self):
        if os.path.exists(self.output):
            with open(self.output, errors="replace") as f:
                text = f.read().strip()
            if text:
                print("--- application output ---\n" + text, flush=True)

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
            try:
                from Xlib import display
                from Xlib.support import unix_connect
            except ImportError:
                skip("python3-xlib is not installed")
            _prefer_abstract_x_socket(unix_connect)
            self.x = display.Display(self.env["DISPLAY"])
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
        managed = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"), X.AnyPropertyType)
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
        check(offered is not None and delete in offered.value,
              "the window does not take WM_DELETE_WINDOW messages")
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


def run_pytest(test_file):
    """The test functions of `test_file` under pytest, isolated as run_isolated does; the first
    argument (the executable) reaches them as the environment variable KORVANE_EXECUTABLE, the
    others go to pytest (-k EXPRESSION chooses tests). Exits with pytest's code, or SKIP when
    every test skipped."""
    if len(sys.argv) < 2:
        print("usage: %s <path of the built korvane executable> [pytest options]" % sys.argv[0])
        sys.exit(2)
    os.environ["KORVANE_EXECUTABLE"] = os.path.abspath(sys.argv[1])

    def main():
        import pytest

        class Outcomes:
            def __init__(self):
                self.seen = set()

            def pytest_runtest_logreport(self, report):
                if report.when == "call" or report.outcome != "passed":
                    self.seen.add(report.outcome)

        outcomes = Outcomes()
        code = pytest.main([os.path.abspath(test_file), "-v", "-p", "no:cacheprovider",
                            "-W", "ignore::DeprecationWarning"] + sys.argv[2:],
                           plugins=[outcomes])
        return SKIP if code == 0 and outcomes.seen == {"skipped"} else int(code)

    run_isolated(main)


def started_or_skipped(desktop):
    """Starts a Desktop inside a pytest test or fixture: a missing tool skips the test."""
    import pytest
    try:
        return desktop.start()
    except SystemExit as e:
        if e.code == SKIP:
            pytest.skip("a tool the desktop needs is missing")
        raise
