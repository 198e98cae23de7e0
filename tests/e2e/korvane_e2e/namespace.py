"""The test process's own network and mount namespace.

enter() moves this process, before it starts anything, into a network namespace with only the
loopback interface (routes keep multicast and broadcast on it: no datagram can leave the
machine), and where possible into a mount namespace of its own, whose mounts (a private
/tmp/.X11-unix, a resolv.conf of the test's own, a small tmpfs) nobody else sees. An ordinary
user gets the same through a user namespace, as root of it. Everything the test starts later
inherits both.
"""

import ctypes
import os
import shutil
import socket
import subprocess
import tempfile
import threading

from .processes import require_tool

CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000

# Tried in this order; without a mount namespace the network namespace alone still keeps the
# datagrams in (and name servers and mounts cannot be used).
_TRIES = (CLONE_NEWNET | CLONE_NEWNS,
          CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS,
          CLONE_NEWNET,
          CLONE_NEWUSER | CLONE_NEWNET)


class Isolation:
    """What enter() made."""

    def __init__(self, flags, real_root):
        self.private_mounts = bool(flags & CLONE_NEWNS)
        self.user_namespace = bool(flags & CLONE_NEWUSER)
        self.real_root = real_root  # root of the machine, not only of a user namespace


_entered = None
_started_in = None  # the mount namespace before enter()
_folders = []  # mounted over something for the whole process; removed by clean_up()


def remove_at_end(folder):
    """Has clean_up() remove `folder`, which something in this namespace uses until the end."""
    _folders.append(folder)


def clean_up():
    """Removes the folders the namespace used (their mounts end with the process)."""
    while _folders:
        shutil.rmtree(_folders.pop(), ignore_errors=True)


def enter():
    """Enters the namespaces, once per process; returns the Isolation, or None when no network
    namespace can be made here (an ordinary user without user namespaces)."""
    global _entered, _started_in
    if _entered is not None:
        return _entered
    if threading.active_count() != 1:
        # A namespace is a property of the calling thread: others would stay outside.
        raise RuntimeError("the namespaces must be entered before any thread starts")
    uid, gid = os.geteuid(), os.getegid()
    _started_in = _mount_namespace()
    libc = ctypes.CDLL(None, use_errno=True)
    for flags in _TRIES:
        if libc.unshare(flags) == 0:
            break
    else:
        return None
    if flags & CLONE_NEWUSER:
        _map_to_root(uid, gid)
    if flags & CLONE_NEWNS:
        # Whatever the namespace was copied from, nothing mounted here may reach the machine's
        # own mounts.
        _run_or_fail(["mount", "--make-rprivate", "/"])
    _enter_loopback_only_network()
    _entered = Isolation(flags, real_root=uid == 0 and not flags & CLONE_NEWUSER)
    return _entered


def _map_to_root(uid, gid):
    """This user as root of the new user namespace, as `unshare -r` does."""
    with open("/proc/self/setgroups", "w") as f:
        f.write("deny")
    with open("/proc/self/uid_map", "w") as f:
        f.write("0 %d 1" % uid)
    with open("/proc/self/gid_map", "w") as f:
        f.write("0 %d 1" % gid)


def _run_or_fail(args):
    require_tool(args[0])
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.strip()))


def _enter_loopback_only_network():
    for args in (["ip", "link", "set", "lo", "up"],
                 ["ip", "route", "add", "224.0.0.0/4", "dev", "lo"],
                 ["ip", "route", "add", "255.255.255.255", "dev", "lo"]):
        _run_or_fail(args)
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        raise RuntimeError("the namespace has interfaces %s" % interfaces)


def _mount_namespace():
    try:
        return os.readlink("/proc/self/ns/mnt")
    except OSError:
        return None


def in_private_mount_namespace():
    """Whether this process now has a mount namespace apart from the one it was started in
    (mounts made here stay here)."""
    now = _mount_namespace()
    return _started_in is not None and now is not None and now != _started_in


def mount(args, target):
    """`mount <args> <target>`, refused outside a private mount namespace."""
    if _entered is None or not _entered.private_mounts or not in_private_mount_namespace():
        raise RuntimeError("a mount over %s outside a private mount namespace would change the "
                           "whole machine" % target)
    _run_or_fail(["mount"] + list(args) + [target])


def bind_mount(source, target):
    mount(["--bind", source], target)


_private_x_sockets = None


def use_private_x_socket_folder():
    """X servers put their socket files in /tmp/.X11-unix, a folder every test on the machine
    shares (it is not part of the network namespace), and an X server that starts or stops
    there may take or remove a socket of the same display number. Inside a private mount
    namespace this process gets a folder of its own in that place, once."""
    global _private_x_sockets
    if _private_x_sockets is not None or _entered is None or not _entered.private_mounts:
        return
    folder = tempfile.mkdtemp(prefix="korvane-e2e-x11-")
    os.chmod(folder, 0o1777)
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    remove_at_end(folder)
    bind_mount(folder, "/tmp/.X11-unix")
    _private_x_sockets = folder
