"""Pieces for running the built Korvane executable the way a user does, one concern a module:

namespace    the test process's own network and mount namespace (loopback only)
buses        the D-Bus session and the accessibility bus
display      X servers (Xvfb) and the window manager (openbox), and connections to them
desktop      a display with its window manager, home folder and runtime folder
program      one run of the program: start, stop, finding and using its widgets
receiver     UDP receivers on the loopback interface
name_server  a DNS server on 127.0.0.1 and the resolver pointed at it
waiting      waits with a deadline
processes    helper processes that end with the test
script       the same isolation for scripts outside pytest

tests/e2e/conftest.py makes pytest fixtures of them; scripts under bench/ use them directly.
"""
