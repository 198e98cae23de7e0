<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>Über Korvane</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Built</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Copyright (c) 2026 The Korvane developers</source>
        <translation>Copyright (c) 2026 Die Korvane-Entwickler</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>Protokolldatei</translation>
    </message>
    <message>
        <source>Visit</source>
        <translation>Unter</translation>
    </message>
    <message>
        <source>Web page, opens in the browser</source>
        <translation>Webseite, öffnet sich im Browser</translation>
    </message>
    <message>
        <source>for updates and documentation.</source>
        <translation>finden Sie Aktualisierungen und Dokumentation.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TfrmLog</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Logged texts, oldest first</source>
        <translation>Protokollierte Texte, die ältesten zuerst</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Auto &amp;Scroll</source>
        <translation>Automatisch &amp;scrollen</translation>
    </message>
    <message>
        <source>&amp;Log to file</source>
        <translation>In &amp;Datei protokollieren</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Save to file</source>
        <translation>In Datei &amp;speichern</translation>
    </message>
    <message>
        <source>Log files (*.log)</source>
        <translation>Protokolldateien (*.log)</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>Any files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Cannot save the log to &quot;%1&quot;: %2</source>
        <translation>Das Protokoll kann nicht in „%1“ gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>TfrmSettings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;Window always on top</source>
        <translation>&amp;Fenster immer im Vordergrund</translation>
    </message>
    <message>
        <source>L&amp;ogging</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>&amp;Log to file</source>
        <translation>In &amp;Datei protokollieren</translation>
    </message>
    <message>
        <source>&amp;Visible (buffered) log lines in log window:</source>
        <translation>&amp;Sichtbare (gepufferte) Zeilen im Protokollfenster:</translation>
    </message>
    <message>
        <source>Visible (buffered) log lines in log window:</source>
        <translation>Sichtbare (gepufferte) Zeilen im Protokollfenster:</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Übernehmen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abb&amp;rechen</translation>
    </message>
</context>
</TS>
