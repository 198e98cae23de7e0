"""The main window's stored bounds, as the geometry tests write and read them."""


def settings(bounds, maximized=False):
    """A settings file with the window at `bounds` (left, top, width, height) and a payload that
    goes nowhere but 127.0.0.1."""
    x, y, w, h = bounds
    return {
        "frmMain": {"AppPositionX": x, "AppPositionY": y, "AppWidth": w, "AppHeight": h,
                    "Maximized": maximized},
        "udpClient": {"address": "127.0.0.1", "port": 9, "autoSend": False},
    }


def stored(app):
    """((left, top, width, height), maximized) as the run's settings file holds them."""
    frm = app.saved_settings()["frmMain"]
    return (frm["AppPositionX"], frm["AppPositionY"], frm["AppWidth"], frm["AppHeight"]), \
        frm["Maximized"]
