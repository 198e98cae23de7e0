"""Helper processes (X servers, buses, the program) that never outlive the test."""

import os
import shutil
import signal
import subprocess


def die_with_parent():
    """Run in a child before it executes: the child is killed when the test process ends, so a
    test stopped from outside (a timeout) leaves no application, X server or bus behind."""
    import ctypes
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)


def start_group(args, **options):
    """A helper in a process group of its own (see stop_group), quiet, ended with the test."""
    options.setdefault("stdout", subprocess.DEVNULL)
    options.setdefault("stderr", subprocess.DEVNULL)
    return subprocess.Popen(args, start_new_session=True, preexec_fn=die_with_parent, **options)


def stop_group(process):
    """Ends a helper started by start_group and whatever it started: SIGTERM, SIGKILL after 5 s."""
    if process is None or process.poll() is not None:
        return
    os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def require_tool(name):
    """The path of a program the tests need; they fail, naming it, when it is not installed."""
    path = shutil.which(name) if not os.path.isabs(name) else (name if os.access(name, os.X_OK)
                                                                else None)
    if path is None:
        raise RuntimeError("%s is not installed (scripts/korvane.sh lists the test packages)"
                           % name)
    return path
