#!/usr/bin/python3
"""End-to-end: destinations given by name, against name servers the test runs on 127.0.0.1.

Usage: test_name_lookups.py <path of the built korvane executable> [--minute]

- A name server that never answers: while the lookup hangs (the resolver is told to wait 30 s;
  by default it waits about ten), the window answers a keystroke and ends within a second of a close request,
  after a single send and under automatic sending every millisecond.
- A slow name server: a single send goes out when the answer comes; the window works meanwhile.
- With --minute, a name server that answers: a minute of automatic sending at full rate (every
  millisecond, 128 datagrams a tick) to a name makes about one query a second, counted at the
  server; when the server's answer changes, the datagrams follow it to the new address.

Everything runs inside a private network and mount namespace whose resolv.conf names the test's
own server; nothing can leave the machine.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import korvane_driver as kd  # noqa: E402

MEMO = "Data to send (hex string, e.g. ABCDEF0123456789)"
WITHIN = 1.0  # seconds: the window's answer to a keystroke, and the end after a close request
MINUTE = 60.0


def prepared_settings(port, address, auto_send, per_tick=1):
    return {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 560, "AppHeight": 440},
        "udpClient": {"address": address, "port": port, "autoSend": auto_send,
                      "dataText": "c0ffee", "sendIntervalMin": 1, "sendIntervalMax": 1,
                      "datagramsPerTickMin": per_tick, "datagramsPerTickMax": per_tick},
    }


def typing_is_answered(app):
    """Types two more digits at the end of the memo; returns how long the byte count took to
    show them (the GUI thread had to handle the keys and update the label)."""
    memo = app.find("text", MEMO)
    app.click(memo)
    kd.wait_until(lambda: app._focused(memo), 5, "the keyboard focus in the memo")
    app.xdotool("key", "ctrl+End")
    before = app.text_of(memo)
    typed_at = time.monotonic()
    app.xdotool("type", "--delay", "1", "11")
    kd.wait_until(lambda: app.text_of(memo) == before + "11", 5, "the typed digits")
    app.find("label", "%d B" % ((len(before.replace(" ", "")) + 2) // 2), timeout=5)
    return time.monotonic() - typed_at


def close_within_a_second(app):
    """The window closes within a second of the request, and the process then ends. (The end of
    the process itself is not timed: a sanitizer build checks for leaks at exit.)"""
    window = app.x_window("Korvane")
    asked_at = time.monotonic()
    app.ask_to_close(window)
    kd.wait_until(lambda: all(w != window for w, _ in app.top_level_windows())
                  or app.app.poll() is not None, 10, "the main window to close")
    closed = time.monotonic() - asked_at
    code = app.wait_exit(10)
    print("  window closed %.2f s after the close request, process ended after %.2f s"
          % (closed, time.monotonic() - asked_at), flush=True)
    kd.check(code == 0, "exit code %s" % code)
    kd.check(closed <= WITHIN, "the window took %.2f s to close" % closed)
    return app.saved_settings()


def while_a_lookup_hangs(executable, desktop, server, receiver, auto_send):
    name = "hangs-%s.test" % ("auto" if auto_send else "single")
    with kd.Korvane(executable, prepared_settings(receiver.port, name, auto_send), desktop) as app:
        app.start()
        if not auto_send:
            app.click(app.find("push button", "Send single message"))
        kd.wait_until(lambda: server.queries(name) >= 1, 5, "the query at the name server")
        took = typing_is_answered(app)
        print("  a keystroke was shown after %.2f s while the lookup hung" % took, flush=True)
        kd.check(took <= WITHIN, "the window took %.2f s to answer a keystroke" % took)
        saved = close_within_a_second(app)
        kd.check(saved["udpClient"]["dataText"] == "c0ffee11", "the typed text is saved")
        kd.check(server.queries(name) == 1, "%d queries for one lookup" % server.queries(name))
        kd.check(receiver.drain() == [], "nothing was sent")


def a_send_waits_for_a_slow_answer(executable, desktop, server, receiver):
    name = "slow.test"
    server.set_answer(name, "127.0.0.1")
    with kd.Korvane(executable, prepared_settings(receiver.port, name, False), desktop) as app:
        app.start()
        app.click(app.find("push button", "Send single message"))
        sent_at = time.monotonic()
        took = typing_is_answered(app)
        kd.check(took <= WITHIN, "the window took %.2f s to answer a keystroke" % took)
        data = receiver.receive(10)
        arrived = time.monotonic() - sent_at
        print("  the datagram arrived %.2f s after the click (answer delay %.1f s)"
              % (arrived, server.delay), flush=True)
        kd.check(data is not None, "the datagram never went out")
        kd.check(arrived >= server.delay * 0.8, "it went out before the answer came")
        # Typed while it waited: the datagram is built when it goes out.
        kd.check(data in (bytes.fromhex("c0ffee"), bytes.fromhex("c0ffee11")),
                 "the datagram carries the memo's payload: %r" % (data,))
        kd.wait_until(lambda: app.status_line().startswith("Sent "), 5, "the status line")
        kd.check(receiver.receive(0.5) is None, "one click sent one datagram")
        close_within_a_second(app)


def a_minute_at_full_rate(executable, desktop, server, receiver):
    name = "target.test"
    server.set_answer(name, "127.0.0.1")
    moved = kd.Receiver("127.0.0.2", port=receiver.port, buffer_size=4 * 1024 * 1024)
    settings = prepared_settings(receiver.port, name, True, per_tick=128)
    with moved, kd.Korvane(executable, settings, desktop) as app:
        app.start()
        began = time.monotonic()
        kd.wait_until(lambda: receiver.count_for(0.1) > 0, 10, "datagrams to flow")
        samples = []
        while time.monotonic() - began < MINUTE:
            count = receiver.count_for(0.25)
            kd.check(count > 0, "datagrams stopped after %.0f s" % (time.monotonic() - began))
            samples.append(count)
            time.sleep(4.75)
        queries = server.queries(name)
        elapsed = time.monotonic() - began
        print("  %d queries in %.1f s of full-rate sending (%.0f to %d datagrams per 0.25 s "
              "read)" % (queries, elapsed, min(samples), max(samples)), flush=True)
        kd.check(queries <= elapsed * 1.05 + 2, "%d queries in %.1f s" % (queries, elapsed))
        kd.check(queries >= elapsed / 3, "the name was not looked up again while in use "
                 "(%d queries in %.1f s)" % (queries, elapsed))

        # The server's answer changes: within a couple of lookups the datagrams follow it.
        server.set_answer(name, "127.0.0.2")
        kd.wait_until(lambda: moved.count_for(0.1) > 0, 5, "datagrams at the new address")
        receiver.drain()
        kd.wait_until(lambda: receiver.count_for(0.2) == 0, 5, "the old address to go quiet")
        close_within_a_second(app)


def main():
    args = [a for a in sys.argv[1:] if a != "--minute"]
    if len(args) != 1 or not os.access(args[0], os.X_OK):
        print("usage: test_name_lookups.py <korvane executable> [--minute]")
        return 2
    executable = args[0]
    # A server that never answers makes a lookup hang for the longest wait the resolver allows.
    kd.use_name_server(options=("timeout:30", "attempts:1"))
    receiver = kd.Receiver("127.0.0.1", buffer_size=4 * 1024 * 1024)
    desktop = kd.Desktop()  # one accessibility bus: this process stays bound to the first
    server = None
    try:
        desktop.start()
        if "--minute" in sys.argv:
            server = kd.NameServer()
            print("case: a minute of full-rate automatic sending to a name", flush=True)
            a_minute_at_full_rate(executable, desktop, server, receiver)
        else:
            server = kd.NameServer(silent=True)
            print("case: a single send while the lookup hangs", flush=True)
            while_a_lookup_hangs(executable, desktop, server, receiver, auto_send=False)
            print("case: automatic sending every millisecond while the lookup hangs",
                  flush=True)
            while_a_lookup_hangs(executable, desktop, server, receiver, auto_send=True)
            server.stop()
            server = kd.NameServer(delay=1.5)
            print("case: a single send waits for a slow answer", flush=True)
            a_send_waits_for_a_slow_answer(executable, desktop, server, receiver)
    except Exception as e:  # a failed check, or the driver itself
        print("FAILED: %s: %s" % (type(e).__name__, e), flush=True)
        return 1
    finally:
        desktop.stop()
        if server is not None:
            server.stop()
        receiver.close()
    print("PASSED")
    return 0


if __name__ == "__main__":
    kd.run_isolated(main)
