"""Waits with a deadline: every wait of an end-to-end test ends."""

import time


def wait_until(condition, timeout, what):
    """Polls condition() until it returns something true, and returns that; raises
    AssertionError on the deadline."""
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
