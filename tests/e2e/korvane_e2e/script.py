"""For scripts outside pytest (the benchmarks): the same isolation as the tests'."""

import sys

from . import namespace
from .buses import Buses

SKIPPED = 77


def run_isolated(main, accessibility=True):
    """Runs main() inside the private network and mount namespace, with a D-Bus session (and,
    with `accessibility`, the accessibility bus) of this process's own; exits with its code, or
    77 when no network namespace can be made here."""
    if namespace.enter() is None:
        print("SKIPPED: no private network namespace can be made here (unshare -n)", flush=True)
        sys.exit(SKIPPED)
    buses = Buses(accessibility=accessibility)
    try:
        buses.start()
        code = main()
    finally:
        buses.stop()
        namespace.clean_up()
    sys.exit(code)
