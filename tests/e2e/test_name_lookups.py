"""End-to-end: destinations given by name, against name servers the test runs on 127.0.0.1.

- A name server that never answers: while the lookup hangs (the resolver is told to wait 30 s;
  by default it waits about ten), the window answers a keystroke and ends within a second of a
  close request, after a single send and under automatic sending every millisecond.
- A slow name server: a single send goes out when the answer comes; the window works meanwhile.
- A name server that answers: a minute of automatic sending at full rate (every millisecond,
  128 datagrams a tick) to a name makes about one query a second, counted at the server; when
  the server's answer changes, the datagrams follow it to the new address. (ctest runs this one
  as an entry of its own.)

Everything runs inside a private network and mount namespace whose resolv.conf names the test's
own server; nothing can leave the machine.
"""

import time

import pytest

from korvane_e2e.waiting import wait_until

MEMO = "Data to send (hex string, e.g. ABCDEF0123456789)"
WITHIN = 1.0  # seconds: the window's answer to a keystroke, and the end after a close request
MINUTE = 60.0
# A server that never answers makes a lookup hang for the longest wait the resolver allows.
RESOLVER_OPTIONS = ("timeout:30", "attempts:1")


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
    wait_until(lambda: app._focused(memo), 5, "the keyboard focus in the memo")
    app.xdotool("key", "ctrl+End")
    before = app.text_of(memo)
    typed_at = time.monotonic()
    app.xdotool("type", "--delay", "1", "11")
    wait_until(lambda: app.text_of(memo) == before + "11", 5, "the typed digits")
    app.find("label", "%d B" % ((len(before.replace(" ", "")) + 2) // 2), timeout=5)
    return time.monotonic() - typed_at


def close_within_a_second(app):
    """The window closes within a second of the request, and the process then ends. (The end of
    the process itself is not timed: a sanitizer build checks for leaks at exit.)"""
    window = app.x_window("Korvane")
    asked_at = time.monotonic()
    app.ask_to_close(window)
    wait_until(lambda: all(w != window for w, _ in app.top_level_windows())
               or app.app.poll() is not None, 10, "the main window to close")
    closed = time.monotonic() - asked_at
    code = app.wait_exit(10)
    print("  window closed %.2f s after the close request, process ended after %.2f s"
          % (closed, time.monotonic() - asked_at), flush=True)
    assert code == 0, "exit code %s" % code
    assert closed <= WITHIN, "the window took %.2f s to close" % closed
    return app.saved_settings()


@pytest.mark.parametrize("auto_send", [
    pytest.param(False, id="a single send"),
    pytest.param(True, id="automatic sending every millisecond"),
])
def test_while_a_lookup_hangs(korvane, receiver, name_server, auto_send):
    server = name_server(silent=True, resolver_options=RESOLVER_OPTIONS)
    receiver = receiver("127.0.0.1", buffer_size=4 * 1024 * 1024)
    name = "hangs-%s.test" % ("auto" if auto_send else "single")
    app = korvane(prepared_settings(receiver.port, name, auto_send)).start()
    if not auto_send:
        app.click(app.find("push button", "Send single message"))
    wait_until(lambda: server.queries(name) >= 1, 5, "the query at the name server")
    took = typing_is_answered(app)
    print("  a keystroke was shown after %.2f s while the lookup hung" % took, flush=True)
    assert took <= WITHIN, "the window took %.2f s to answer a keystroke" % took
    saved = close_within_a_second(app)
    assert saved["udpClient"]["dataText"] == "c0ffee11", "the typed text is saved"
    assert server.queries(name) == 1, "%d queries for one lookup" % server.queries(name)
    assert receiver.drain() == [], "nothing was sent"


def test_a_send_waits_for_a_slow_answer(korvane, receiver, name_server):
    server = name_server(delay=1.5, resolver_options=RESOLVER_OPTIONS)
    receiver = receiver("127.0.0.1", buffer_size=4 * 1024 * 1024)
    name = "slow.test"
    server.set_answer(name, "127.0.0.1")
    app = korvane(prepared_settings(receiver.port, name, False)).start()
    app.click(app.find("push button", "Send single message"))
    sent_at = time.monotonic()
    took = typing_is_answered(app)
    assert took <= WITHIN, "the window took %.2f s to answer a keystroke" % took
    data = receiver.receive(10)
    arrived = time.monotonic() - sent_at
    print("  the datagram arrived %.2f s after the click (answer delay %.1f s)"
          % (arrived, server.delay), flush=True)
    assert data is not None, "the datagram never went out"
    assert arrived >= server.delay * 0.8, "it went out before the answer came"
    # Typed while it waited: the datagram is built when it goes out.
    assert data in (bytes.fromhex("c0ffee"), bytes.fromhex("c0ffee11")), \
        "the datagram carries the memo's payload: %r" % (data,)
    wait_until(lambda: app.status_line().startswith("Sent "), 5, "the status line")
    assert receiver.receive(0.5) is None, "one click sent one datagram"
    close_within_a_second(app)


def test_a_minute_at_full_rate(korvane, receiver, name_server):
    server = name_server(resolver_options=RESOLVER_OPTIONS)
    name = "target.test"
    server.set_answer(name, "127.0.0.1")
    first = receiver("127.0.0.1", buffer_size=4 * 1024 * 1024)
    moved = receiver("127.0.0.2", port=first.port, buffer_size=4 * 1024 * 1024)
    receiver = first
    settings = prepared_settings(receiver.port, name, True, per_tick=128)
    app = korvane(settings).start()
    began = time.monotonic()
    wait_until(lambda: receiver.count_for(0.1) > 0, 10, "datagrams to flow")
    samples = []
    while time.monotonic() - began < MINUTE:
        count = receiver.count_for(0.25)
        assert count > 0, "datagrams stopped after %.0f s" % (time.monotonic() - began)
        samples.append(count)
        time.sleep(4.75)
    queries = server.queries(name)
    elapsed = time.monotonic() - began
    print("  %d queries in %.1f s of full-rate sending (%.0f to %d datagrams per 0.25 s "
          "read)" % (queries, elapsed, min(samples), max(samples)), flush=True)
    assert queries <= elapsed * 1.05 + 2, "%d queries in %.1f s" % (queries, elapsed)
    assert queries >= elapsed / 3, \
        "the name was not looked up again while in use (%d queries in %.1f s)" \
        % (queries, elapsed)

    # The server's answer changes: within a couple of lookups the datagrams follow it.
    server.set_answer(name, "127.0.0.2")
    wait_until(lambda: moved.count_for(0.1) > 0, 5, "datagrams at the new address")
    receiver.drain()
    wait_until(lambda: receiver.count_for(0.2) == 0, 5, "the old address to go quiet")
    close_within_a_second(app)
