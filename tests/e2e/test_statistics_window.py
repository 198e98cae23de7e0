"""End-to-end: View > Statistics of the real executable, read the way a screen reader reads it.

The executable runs with its plot module beside it, as the build tree has it. While automatic
sending runs to a receiver on 127.0.0.1 the window's figures are labels, each described by its
caption; when sending stops, "Datagrams sent" is what the receiver got, and the plot was drawn
(no notice that it could not be).
"""

import os
import shutil
import time

from korvane_e2e.waiting import wait_until

CHECK_BOX = "Send automatically at specified interval"


def figure(app, window, caption):
    """The text of the label a screen reader describes with `caption`, or None."""
    for label in app.find_all("label", within=window):
        if label.description == caption:
            return label.name
    return None


def count(text):
    return int(text.replace(",", "")) if text else -1


def test_the_figures_are_labels_that_follow_the_run(korvane, receiver, executable):
    sink = receiver("127.0.0.1", buffer_size=4 << 20)
    settings = {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520, "AppHeight": 420},
        "udpClient": {"address": "127.0.0.1", "port": sink.port, "autoSend": True,
                      "dataText": "c0ffee", "sendIntervalMin": 20, "sendIntervalMax": 20,
                      "datagramsPerTickMin": 5, "datagramsPerTickMax": 5},
    }
    app = korvane(settings)
    shutil.copy2(os.path.join(os.path.dirname(executable), "korvane-plot.so"), app.folder)
    app.start()
    app.menu("View", "Statistics")
    window = app.find_dialog("frame", "Statistics")
    received = 0

    def take():
        nonlocal received
        received += len(sink.drain())
        return received

    wait_until(lambda: count(figure(app, window, "Datagrams sent")) >= 100 and take(), 15,
               "the figures to count the run")
    assert figure(app, window, "Dropped by this host") == "0"
    assert not [label for label in app.find_all("label", within=window)
                if label.name.startswith("The plot cannot be shown")], "the plot was drawn"

    check_box = app.find("check box", CHECK_BOX, within=app.frame)
    app.click(check_box)
    wait_until(lambda: not app.is_checked(check_box), 5, "automatic sending off")
    last = time.monotonic()
    while time.monotonic() - last < 0.5:
        if sink.receive(0.05) is not None:
            received += 1
            last = time.monotonic()
    take()
    shown = wait_until(lambda: (lambda n: n if n == received else None)(
        count(figure(app, window, "Datagrams sent"))), 5, "the last figures")
    assert shown == received
    assert figure(app, window, "Bytes sent").replace(",", "") == str(3 * received)

    app.menu("File", "Exit")
    assert app.wait_exit(15) == 0, "exit code 0"
