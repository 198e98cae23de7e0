"""The program in the desktop's language, as a desktop starts it: the translation beside the
executable, as in the build tree, and the language from the locale variables. Under LANGUAGE=de
or a German locale the menus, the panel, the status line and a dialog speak German; LC_ALL=C, a
script's request for the untranslated program, keeps every text English."""

import os
import shutil

import pytest

from korvane_e2e.waiting import wait_until

UNEVEN = {"udpClient": {"address": "127.0.0.1", "port": 9, "dataText": "abc"}}


def run_with_translations(korvane, executable, environment):
    app = korvane(UNEVEN, environment=environment)
    shutil.copytree(os.path.join(os.path.dirname(executable), "translations"),
                    os.path.join(app.folder, "translations"))
    return app.start()


def status_text(app, name):
    """The status line's text; the status bar is found by its (translated) name."""
    bar = app.find("status bar", name)
    labels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
    labels = [a for a in labels if a.getRoleName() == "label"]
    labels.sort(key=lambda a: app.extents(a)[0])
    return labels[1].name


def open_and_cancel_settings(app, menu, item, title, check_box, cancel):
    app.menu(menu, item)
    dialog = app.find_dialog("dialog", title)
    app.find("check box", check_box, within=dialog)
    app.press(app.find("push button", cancel, within=dialog))
    wait_until(lambda: app.dialog_gone("dialog", title), 5, "the settings dialog to close")


@pytest.mark.parametrize("environment", [
    {"LANGUAGE": "de"},
    {"LANG": "de_DE.UTF-8"},
], ids=["LANGUAGE", "LANG"])
def test_a_german_desktop_gets_german(korvane, executable, environment):
    app = run_with_translations(korvane, executable, environment)
    app.find("text", "Adresse")
    wait_until(lambda: status_text(app, "Statuszeile") ==
               "Die Anzahl der Hex-Zeichen in den Daten ist ungerade!", 10,
               "the uneven payload told in German")
    open_and_cancel_settings(app, "Konfiguration", "Einstellungen", "Einstellungen",
                             "Fenster immer im Vordergrund", "Abbrechen")


def test_a_copy_alone_speaks_german_from_its_own_translations(korvane):
    # Nothing beside the copy but its settings: the translations it carries inside are used.
    app = korvane(UNEVEN, environment={"LANGUAGE": "de"}).start()
    assert sorted(os.listdir(app.folder)) == ["korvane", "korvane.json"]
    app.find("text", "Adresse")
    wait_until(lambda: status_text(app, "Statuszeile") ==
               "Die Anzahl der Hex-Zeichen in den Daten ist ungerade!", 10,
               "the uneven payload told in German")


def test_lc_all_c_keeps_english(korvane, executable):
    app = run_with_translations(korvane, executable,
                                {"LC_ALL": "C", "LANG": "de_DE.UTF-8", "LANGUAGE": "de"})
    app.find("text", "Address")
    wait_until(lambda: status_text(app, "Status line") ==
               "Number of hex characters in data is uneven!", 10, "the uneven payload told")
    open_and_cancel_settings(app, "Configuration", "Settings", "Settings",
                             "Window always on top", "Cancel")
