<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AppStatus</name>
    <message>
        <source>Settings cannot be saved: the folder %1 cannot be made (%2)</source>
        <translation>Einstellungen können nicht gespeichert werden: der Ordner %1 kann nicht angelegt werden (%2)</translation>
    </message>
    <message>
        <source>Settings cannot be saved: the folder %1 is not writable (%2)</source>
        <translation>Einstellungen können nicht gespeichert werden: in den Ordner %1 kann nicht geschrieben werden (%2)</translation>
    </message>
    <message>
        <source>Settings cannot be saved: %1 is read-only</source>
        <translation>Einstellungen können nicht gespeichert werden: %1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>Log file %1: cannot open (%2); texts are not kept in the file until it can be opened</source>
        <translation>Protokolldatei %1: kann nicht geöffnet werden (%2); Texte werden nicht in der Datei festgehalten, bis sie sich öffnen lässt</translation>
    </message>
    <message>
        <source>Log file %1: cannot write (%2); texts are not kept in the file until it can be written again</source>
        <translation>Protokolldatei %1: kann nicht geschrieben werden (%2); Texte werden nicht in der Datei festgehalten, bis sie sich wieder schreiben lässt</translation>
    </message>
    <message>
        <source>Log file %1: written again</source>
        <translation>Protokolldatei %1: wird wieder geschrieben</translation>
    </message>
    <message>
        <source>Settings file %1 is not a regular file: it was not read and will not be written</source>
        <translation>Einstellungsdatei %1 ist keine reguläre Datei: sie wurde nicht gelesen und wird nicht geschrieben</translation>
    </message>
    <message>
        <source>Settings file %1 cannot be read: it was not read and will not be written</source>
        <translation>Einstellungsdatei %1 kann nicht gelesen werden: sie wurde nicht gelesen und wird nicht geschrieben</translation>
    </message>
    <message>
        <source>Settings file %1 was not read whole (%2); its original content is kept in %3</source>
        <translation>Einstellungsdatei %1 wurde nicht vollständig gelesen (%2); ihr ursprünglicher Inhalt ist in %3 aufbewahrt</translation>
    </message>
    <message>
        <source>Settings file %1 was not read whole (%2), and %3; it will not be written at close</source>
        <translation>Einstellungsdatei %1 wurde nicht vollständig gelesen (%2), und %3; sie wird beim Schließen nicht geschrieben</translation>
    </message>
    <message>
        <source>Settings were not saved: %1</source>
        <translation>Einstellungen wurden nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Number of hex characters in data is uneven!</source>
        <translation>Die Anzahl der Hex-Zeichen in den Daten ist ungerade!</translation>
    </message>
    <message>
        <source>Sent %1 byte(s)</source>
        <translation>%1 Byte(s) gesendet</translation>
    </message>
    <message>
        <source>UDP client: Failed to bind to %1 address</source>
        <translation>UDP-Client: Binden an die Adresse %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>UDP client: Failed to bind to %1 interface</source>
        <translation>UDP-Client: Binden an die Schnittstelle %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot create a UDP IPv6 socket: %1</source>
        <translation>UDP-IPv6-Socket kann nicht erstellt werden: %1</translation>
    </message>
    <message>
        <source>Cannot create a UDP socket: %1</source>
        <translation>UDP-Socket kann nicht erstellt werden: %1</translation>
    </message>
    <message>
        <source>Cannot enable broadcast on a UDP socket: %1</source>
        <translation>Broadcast kann für einen UDP-Socket nicht eingeschaltet werden: %1</translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: not an IPv4 address in dotted form or an IPv6 address</source>
        <translation>Binden an „%1“ nicht möglich: weder eine IPv4-Adresse in Punktschreibweise noch eine IPv6-Adresse</translation>
    </message>
    <message>
        <source>Cannot bind to %1: %2</source>
        <translation>Binden an %1 nicht möglich: %2</translation>
    </message>
    <message>
        <source>Cannot send to %1 from a socket of the other family</source>
        <translation>An %1 kann nicht von einem Socket der anderen Adressfamilie gesendet werden</translation>
    </message>
    <message>
        <source>Cannot send %1 bytes to %2: %3</source>
        <translation>%1 Bytes können nicht an %2 gesendet werden: %3</translation>
    </message>
    <message>
        <source>Cannot send %1 bytes to %2: only %3 bytes were sent</source>
        <translation>%1 Bytes können nicht an %2 gesendet werden: nur %3 Bytes wurden gesendet</translation>
    </message>
    <message>
        <source>Payload text of %1 characters: too large to show, kept and sent as it is</source>
        <translation>Nutzdatentext mit %1 Zeichen: zu groß zum Anzeigen, wird unverändert behalten und gesendet</translation>
    </message>
    <message>
        <source>Cannot resolve host name &quot;%1&quot;: %2</source>
        <translation>Der Rechnername „%1“ lässt sich nicht auflösen: %2</translation>
    </message>
    <message>
        <source>Cannot resolve host name &quot;%1&quot;</source>
        <translation>Der Rechnername „%1“ lässt sich nicht auflösen</translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: not an IPv6 address, or its zone is no interface of this host</source>
        <translation>An „%1“ kann nicht gesendet werden: keine IPv6-Adresse, oder ihre Zone ist keine Schnittstelle dieses Rechners</translation>
    </message>
    <message>
        <source>Log file %1: cannot move it to %2 at its size limit (%3); it grows past the limit</source>
        <translation>Protokolldatei %1: kann an ihrer Größengrenze nicht nach %2 verschoben werden (%3); sie wächst über die Grenze hinaus</translation>
    </message>
    <message>
        <source>Settings file %1 is in use by another running Korvane (process %2): changes made here are not saved</source>
        <translation>Einstellungsdatei %1 wird von einem anderen laufenden Korvane verwendet (Prozess %2): hier vorgenommene Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Settings were not saved: not enough memory; the settings file %1 is kept as it was</source>
        <translation>Einstellungen wurden nicht gespeichert: nicht genug Arbeitsspeicher; die Einstellungsdatei %1 bleibt, wie sie war</translation>
    </message>
    <message>
        <source>Settings file %1: written again</source>
        <translation>Einstellungsdatei %1: wird wieder geschrieben</translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: a control character is no part of an address</source>
        <translation>Binden an „%1“ nicht möglich: ein Steuerzeichen ist kein Teil einer Adresse</translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: a control character is no part of an address</source>
        <translation>An „%1“ kann nicht gesendet werden: ein Steuerzeichen ist kein Teil einer Adresse</translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: a zone belongs only to a link-local address or to a multicast group of interface or link scope</source>
        <translation>Binden an „%1“ nicht möglich: eine Zone gehört nur zu einer Link-Local-Adresse oder zu einer Multicast-Gruppe mit Schnittstellen- oder Link-Reichweite</translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: a zone belongs only to a link-local address or to a multicast group of interface or link scope</source>
        <translation>An „%1“ kann nicht gesendet werden: eine Zone gehört nur zu einer Link-Local-Adresse oder zu einer Multicast-Gruppe mit Schnittstellen- oder Link-Reichweite</translation>
    </message>
    <message>
        <source>The sequence number at byte %1 needs a payload of at least %2 bytes</source>
        <translation>Die Folgenummer bei Byte %1 braucht Nutzdaten von mindestens %2 Bytes</translation>
    </message>
    <message>
        <source>The send time at byte %1 needs a payload of at least %2 bytes</source>
        <translation>Die Sendezeit bei Byte %1 braucht Nutzdaten von mindestens %2 Bytes</translation>
    </message>
    <message>
        <source>The sequence number (bytes %1) and the send time (bytes %2) overlap</source>
        <translation>Die Folgenummer (Bytes %1) und die Sendezeit (Bytes %2) überlappen sich</translation>
    </message>
    <message>
        <source>%1 of %2 datagram(s) dropped by this host: its send queue is full</source>
        <translation>%1 von %2 Datagramm(en) von diesem Rechner verworfen: seine Sendewarteschlange ist voll</translation>
    </message>
    <message>
        <source>Cannot ask a UDP socket for its send errors: %1</source>
        <translation>Die Sendefehler eines UDP-Sockets können nicht angefordert werden: %1</translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: not an address to send to</source>
        <translation>An „%1“ kann nicht gesendet werden: keine Adresse, an die gesendet werden kann</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genug Arbeitsspeicher</translation>
    </message>
</context>
<context>
    <name>NetworkPage</name>
    <message>
        <source>&amp;Unicast TTL / hop limit:</source>
        <translation>&amp;Unicast-TTL / Hop-Limit:</translation>
    </message>
    <message>
        <source>Unicast TTL / hop limit</source>
        <translation>Unicast-TTL / Hop-Limit</translation>
    </message>
    <message>
        <source>TTL or hop limit of unicast and broadcast datagrams, 1 to 255; 0 keeps the system&apos;s default</source>
        <translation>TTL oder Hop-Limit von Unicast- und Broadcast-Datagrammen, 1 bis 255; 0 behält die Vorgabe des Systems</translation>
    </message>
    <message>
        <source>TTL (IPv4) or hop limit (IPv6) of unicast and broadcast datagrams; 0 keeps the system&apos;s default</source>
        <translation>TTL (IPv4) oder Hop-Limit (IPv6) von Unicast- und Broadcast-Datagrammen; 0 behält die Vorgabe des Systems</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemvorgabe</translation>
    </message>
    <message>
        <source>&amp;Multicast TTL / hop limit:</source>
        <translation>&amp;Multicast-TTL / Hop-Limit:</translation>
    </message>
    <message>
        <source>Multicast TTL / hop limit</source>
        <translation>Multicast-TTL / Hop-Limit</translation>
    </message>
    <message>
        <source>TTL or hop limit of multicast datagrams, 1 to 255; 1 keeps them on the local network</source>
        <translation>TTL oder Hop-Limit von Multicast-Datagrammen, 1 bis 255; 1 hält sie im lokalen Netz</translation>
    </message>
    <message>
        <source>TTL (IPv4) or hop limit (IPv6) of multicast datagrams; above 1 they can cross routers</source>
        <translation>TTL (IPv4) oder Hop-Limit (IPv6) von Multicast-Datagrammen; über 1 können sie Router passieren</translation>
    </message>
    <message>
        <source>Multicast loo&amp;p: members on this host receive too</source>
        <translation>Multicast-Sc&amp;hleife: Mitglieder auf diesem Rechner empfangen mit</translation>
    </message>
    <message>
        <source>Whether this host&apos;s own members of a group get its multicast datagrams</source>
        <translation>Ob die eigenen Mitglieder einer Gruppe auf diesem Rechner seine Multicast-Datagramme erhalten</translation>
    </message>
    <message>
        <source>Multicast &amp;interface:</source>
        <translation>Multicast-Schnitts&amp;telle:</translation>
    </message>
    <message>
        <source>Multicast interface</source>
        <translation>Multicast-Schnittstelle</translation>
    </message>
    <message>
        <source>The interface multicast datagrams leave by; empty: by route or bind address</source>
        <translation>Die Schnittstelle, über die Multicast-Datagramme hinausgehen; leer: nach Route oder Bind-Adresse</translation>
    </message>
    <message>
        <source>by route or bind address</source>
        <translation>Route oder Bind-Adresse</translation>
    </message>
</context>
<context>
    <name>SendType</name>
    <message>
        <source>whole buffer</source>
        <translation>ganzer Puffer</translation>
    </message>
    <message>
        <source>random buffer fragment</source>
        <translation>zufälliges Pufferfragment</translation>
    </message>
</context>
<context>
    <name>StampsPage</name>
    <message>
        <source>Se&amp;quence number at byte:</source>
        <translation>Fol&amp;genummer ab Byte:</translation>
    </message>
    <message>
        <source>Writes a big-endian sequence number into every datagram: 0 for the first sent after start, one more for each datagram sent</source>
        <translation>Schreibt eine Folgenummer (Big-Endian) in jedes Datagramm: 0 in das erste nach dem Start gesendete, eins mehr in jedes weitere</translation>
    </message>
    <message>
        <source>Sequence number offset</source>
        <translation>Position der Folgenummer</translation>
    </message>
    <message>
        <source>The byte of the payload the sequence number starts at, 0 to 65527</source>
        <translation>Das Byte der Nutzdaten, an dem die Folgenummer beginnt, 0 bis 65527</translation>
    </message>
    <message>
        <source>The byte of the payload the sequence number starts at; the first byte is 0</source>
        <translation>Das Byte der Nutzdaten, an dem die Folgenummer beginnt; das erste Byte ist 0</translation>
    </message>
    <message>
        <source>Sequence number si&amp;ze:</source>
        <translation>&amp;Breite der Folgenummer:</translation>
    </message>
    <message>
        <source>Sequence number size</source>
        <translation>Breite der Folgenummer</translation>
    </message>
    <message>
        <source>4 bytes wrap to 0 after 4294967295, 8 bytes after 18446744073709551615</source>
        <translation>4 Bytes beginnen nach 4294967295 wieder bei 0, 8 Bytes nach 18446744073709551615</translation>
    </message>
    <message>
        <source>4 bytes</source>
        <translation>4 Bytes</translation>
    </message>
    <message>
        <source>8 bytes</source>
        <translation>8 Bytes</translation>
    </message>
    <message>
        <source>Send &amp;time at byte:</source>
        <translation>Send&amp;ezeit ab Byte:</translation>
    </message>
    <message>
        <source>Writes the time each datagram is handed to the system into it: 8 bytes, big-endian, nanoseconds since 1970-01-01 00:00 UTC</source>
        <translation>Schreibt in jedes Datagramm die Zeit, zu der es dem System übergeben wird: 8 Bytes, Big-Endian, Nanosekunden seit 1970-01-01 00:00 UTC</translation>
    </message>
    <message>
        <source>Send time offset</source>
        <translation>Position der Sendezeit</translation>
    </message>
    <message>
        <source>The byte of the payload the send time starts at, 0 to 65527</source>
        <translation>Das Byte der Nutzdaten, an dem die Sendezeit beginnt, 0 bis 65527</translation>
    </message>
    <message>
        <source>The byte of the payload the send time starts at; the first byte is 0</source>
        <translation>Das Byte der Nutzdaten, an dem die Sendezeit beginnt; das erste Byte ist 0</translation>
    </message>
    <message>
        <source>Both are written big-endian over the payload&apos;s own bytes, which keeps its size. The send time is in nanoseconds since 1970-01-01 00:00 UTC.</source>
        <translation>Beide werden als Big-Endian über die Bytes der Nutzdaten geschrieben; deren Größe bleibt gleich. Die Sendezeit zählt Nanosekunden seit 1970-01-01 00:00 UTC.</translation>
    </message>
</context>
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
    <name>TfrmMain</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Configuration</source>
        <translation>&amp;Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Status line</source>
        <translation>Statuszeile</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Automatic sending: datagrams sent and rate</source>
        <translation>Automatisches Senden: gesendete Datagramme und Rate</translation>
    </message>
    <message>
        <source>S&amp;tatistics</source>
        <translation>S&amp;tatistik</translation>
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
    <message>
        <source>&amp;Network</source>
        <translation>&amp;Netzwerk</translation>
    </message>
    <message>
        <source>no size limit</source>
        <translation>ohne Größengrenze</translation>
    </message>
    <message>
        <source>up to %1 MiB</source>
        <translation>bis %1 MiB</translation>
    </message>
    <message>
        <source>&amp;Stamps</source>
        <translation>Stempe&amp;l</translation>
    </message>
    <message>
        <source>A log file that grows past %1 MiB is renamed with &quot;.1&quot; added to its name (replacing an older one), and a new log file is started.</source>
        <translation>Eine Protokolldatei, die über %1 MiB wächst, wird mit angehängtem „.1“ umbenannt (eine ältere wird ersetzt), und eine neue Protokolldatei wird begonnen.</translation>
    </message>
</context>
<context>
    <name>TfrmStatistics</name>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Plot of the last 60 seconds</source>
        <translation>Verlauf der letzten 60 Sekunden</translation>
    </message>
    <message>
        <source>&amp;Plot:</source>
        <translation>&amp;Darstellung:</translation>
    </message>
    <message>
        <source>Datagrams per second</source>
        <translation>Datagramme pro Sekunde</translation>
    </message>
    <message>
        <source>Payload, Mbit/s</source>
        <translation>Nutzdaten, Mbit/s</translation>
    </message>
    <message>
        <source>With UDP/IP headers, Mbit/s</source>
        <translation>Mit UDP/IP-Kopfdaten, Mbit/s</translation>
    </message>
    <message>
        <source>Last run</source>
        <translation>Letzter Lauf</translation>
    </message>
    <message>
        <source>Datagrams sent:</source>
        <translation>Gesendete Datagramme:</translation>
    </message>
    <message>
        <source>Bytes sent:</source>
        <translation>Gesendete Bytes:</translation>
    </message>
    <message>
        <source>Dropped by this host:</source>
        <translation>Von diesem Rechner verworfen:</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>Average rate:</source>
        <translation>Mittlere Rate:</translation>
    </message>
    <message>
        <source>Current rate:</source>
        <translation>Aktuelle Rate:</translation>
    </message>
    <message>
        <source>Requested rate:</source>
        <translation>Verlangte Rate:</translation>
    </message>
    <message>
        <source>Behind schedule:</source>
        <translation>Hinter dem Zeitplan:</translation>
    </message>
    <message>
        <source>Sequence numbers:</source>
        <translation>Folgenummern:</translation>
    </message>
    <message>
        <source>Ended by:</source>
        <translation>Beendet durch:</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>&amp;Exportieren…</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>The plot cannot be shown: %1</source>
        <translation>Der Verlauf kann nicht angezeigt werden: %1</translation>
    </message>
    <message>
        <source>%1 datagrams/s</source>
        <translation>%1 Datagramme/s</translation>
    </message>
    <message>
        <source>No run yet</source>
        <translation>Noch kein Lauf</translation>
    </message>
    <message>
        <source>Current run</source>
        <translation>Laufender Lauf</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>datagrams/s</source>
        <translation>Datagramme/s</translation>
    </message>
    <message>
        <source>Mbit/s</source>
        <translation>Mbit/s</translation>
    </message>
    <message>
        <source>Achieved</source>
        <translation>Erreicht</translation>
    </message>
    <message>
        <source>Requested</source>
        <translation>Verlangt</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>CSV table, a row per second (*.csv)</source>
        <translation>CSV-Tabelle, eine Zeile pro Sekunde (*.csv)</translation>
    </message>
    <message>
        <source>PNG picture of the plot (*.png)</source>
        <translation>PNG-Bild des Verlaufs (*.png)</translation>
    </message>
    <message>
        <source>Cannot export the statistics to &quot;%1&quot;: %2</source>
        <translation>Die Statistik kann nicht nach „%1“ exportiert werden: %2</translation>
    </message>
    <message>
        <source>Cannot export the plot to &quot;%1&quot;: %2</source>
        <translation>Der Verlauf kann nicht nach „%1“ exportiert werden: %2</translation>
    </message>
    <message>
        <source>the picture was not made</source>
        <translation>das Bild wurde nicht erstellt</translation>
    </message>
    <message>
        <source>no plot module at %1</source>
        <translation>kein Modul für den Verlauf unter %1</translation>
    </message>
</context>
<context>
    <name>TfrmUdpClient</name>
    <message>
        <source>UDP client</source>
        <translation>UDP-Client</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>Adr&amp;esse</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>&amp;Port</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>&amp;Data to send (hex string, e.g. ABCDEF0123456789)</source>
        <translation>&amp;Zu sendende Daten (Hex-Zeichenfolge, z. B. ABCDEF0123456789)</translation>
    </message>
    <message>
        <source>Payload size</source>
        <translation>Nutzdatengröße</translation>
    </message>
    <message>
        <source>Data to send (hex string, e.g. ABCDEF0123456789)</source>
        <translation>Zu sendende Daten (Hex-Zeichenfolge, z. B. ABCDEF0123456789)</translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation>&amp;Sendeart</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Sendeart</translation>
    </message>
    <message>
        <source>Send automatically at specified interval</source>
        <translation>Automatisch im angegebenen Intervall senden</translation>
    </message>
    <message>
        <source>Send a&amp;utomatically at specified interval</source>
        <translation>A&amp;utomatisch im angegebenen Intervall senden</translation>
    </message>
    <message>
        <source>&amp;Interval (random) from</source>
        <translation>Inter&amp;vall (zufällig) von</translation>
    </message>
    <message>
        <source>Interval (random) from</source>
        <translation>Intervall (zufällig) von</translation>
    </message>
    <message>
        <source>Shortest interval in milliseconds</source>
        <translation>Kürzestes Intervall in Millisekunden</translation>
    </message>
    <message>
        <source>Interval (random) to</source>
        <translation>Intervall (zufällig) bis</translation>
    </message>
    <message>
        <source>&amp;to</source>
        <translation>&amp;bis</translation>
    </message>
    <message>
        <source>Longest interval in milliseconds</source>
        <translation>Längstes Intervall in Millisekunden</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Data&amp;grams sent per tick from</source>
        <translation>Data&amp;gramme pro Takt von</translation>
    </message>
    <message>
        <source>Datagrams sent per tick from</source>
        <translation>Datagramme pro Takt von</translation>
    </message>
    <message>
        <source>Fewest datagrams sent at each tick</source>
        <translation>Wenigste Datagramme je Takt</translation>
    </message>
    <message>
        <source>Datagrams sent per tick to</source>
        <translation>Datagramme pro Takt bis</translation>
    </message>
    <message>
        <source>t&amp;o</source>
        <translation>b&amp;is</translation>
    </message>
    <message>
        <source>Most datagrams sent at each tick</source>
        <translation>Meiste Datagramme je Takt</translation>
    </message>
    <message>
        <source>Send single message</source>
        <translation>Einzelne Nachricht senden</translation>
    </message>
    <message>
        <source>Send single &amp;message</source>
        <translation>Einzelne &amp;Nachricht senden</translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s</source>
        <translation>%1 Datagramme, %2/s</translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>The largest datagram is %1 bytes</source>
        <translation>Das größte Datagramm hat %1 Bytes</translation>
    </message>
    <message>
        <source>Payload size, above the largest datagram of %1 bytes</source>
        <translation>Nutzdatengröße, über dem größten Datagramm von %1 Bytes</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>Ein unbekannter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>Automatic sending was stopped because sending failed:

%1</source>
        <translation>Das automatische Senden wurde angehalten, weil das Senden fehlschlug:

%1</translation>
    </message>
    <message>
        <source>The payload text (%1 characters) is too large to show here. It is kept and sent as it is; typing or pasting here replaces it.</source>
        <translation>Der Nutzdatentext (%1 Zeichen) ist zu groß, um hier angezeigt zu werden. Er wird unverändert behalten und gesendet; Tippen oder Einfügen hier ersetzt ihn.</translation>
    </message>
    <message>
        <source>Pac&amp;e</source>
        <translation>Te&amp;mpo</translation>
    </message>
    <message>
        <source>Pace</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>How automatic sending spaces the datagrams</source>
        <translation>Wie das automatische Senden die Datagramme verteilt</translation>
    </message>
    <message>
        <source>random intervals</source>
        <translation>zufällige Intervalle</translation>
    </message>
    <message>
        <source>steady rate</source>
        <translation>feste Rate</translation>
    </message>
    <message>
        <source>Stead&amp;y rate</source>
        <translation>Feste &amp;Rate</translation>
    </message>
    <message>
        <source>Steady rate</source>
        <translation>Feste Rate</translation>
    </message>
    <message>
        <source>Datagrams per second, 1 to 10,000,000</source>
        <translation>Datagramme pro Sekunde, 1 bis 10.000.000</translation>
    </message>
    <message>
        <source>datagrams per second</source>
        <translation>Datagramme pro Sekunde</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Bit rate</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>The steady rate in bits a second: the payload alone, and with the UDP and IP headers of every datagram</source>
        <translation>Die feste Rate in Bit pro Sekunde: die Nutzdaten allein und mit den UDP- und IP-Headern jedes Datagramms</translation>
    </message>
    <message>
        <source>&amp;Limit</source>
        <translation>&amp;Limit</translation>
    </message>
    <message>
        <source>Stop after datagrams</source>
        <translation>Anhalten nach Datagrammen</translation>
    </message>
    <message>
        <source>Datagrams a run sends at most; 0: no limit</source>
        <translation>Höchstens so viele Datagramme je Lauf; 0: keine Grenze</translation>
    </message>
    <message>
        <source>datagrams</source>
        <translation>Datagramme</translation>
    </message>
    <message>
        <source>Stop after seconds</source>
        <translation>Anhalten nach Sekunden</translation>
    </message>
    <message>
        <source>Seconds a run lasts at most; 0: no limit</source>
        <translation>Höchstens so viele Sekunden je Lauf; 0: keine Grenze</translation>
    </message>
    <message>
        <source>seco&amp;nds</source>
        <translation>Sekunden Lau&amp;fzeit</translation>
    </message>
    <message>
        <source>&amp;Random seed</source>
        <translation>Zufalls-Start&amp;wert</translation>
    </message>
    <message>
        <source>Random seed</source>
        <translation>Zufalls-Startwert</translation>
    </message>
    <message>
        <source>0 to 2147483647 repeats a run; -1: a new seed for each run</source>
        <translation>0 bis 2147483647 wiederholt einen Lauf; -1: ein neuer Startwert für jeden Lauf</translation>
    </message>
    <message>
        <source>%1 / %2 bit/s</source>
        <translation>%1 / %2 bit/s</translation>
    </message>
    <message>
        <source>%1 / %2 kbit/s</source>
        <translation>%1 / %2 kbit/s</translation>
    </message>
    <message>
        <source>%1 / %2 Mbit/s</source>
        <translation>%1 / %2 Mbit/s</translation>
    </message>
    <message>
        <source>%1 / %2 Gbit/s</source>
        <translation>%1 / %2 Gbit/s</translation>
    </message>
    <message>
        <source>%1 / %2 Tbit/s</source>
        <translation>%1 / %2 Tbit/s</translation>
    </message>
    <message>
        <source>Bit rate of the payload on average, and with the UDP and IP headers</source>
        <translation>Bitrate der Nutzdaten im Mittel und mit den UDP- und IP-Headern</translation>
    </message>
    <message>
        <source>Bit rate of the payload, and with the UDP and IP headers</source>
        <translation>Bitrate der Nutzdaten und mit den UDP- und IP-Headern</translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s of %3/s</source>
        <translation>%1 Datagramme, %2/s von %3/s</translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s, %3 dropped</source>
        <translation>%1 Datagramme, %2/s, %3 verworfen</translation>
    </message>
    <message>
        <source>sequence number (%1 bytes) at byte %2</source>
        <translation>Folgenummer (%1 Bytes) ab Byte %2</translation>
    </message>
    <message>
        <source>send time (8 bytes) at byte %1</source>
        <translation>Sendezeit (8 Bytes) ab Byte %1</translation>
    </message>
    <message>
        <source>%1 B, stamped</source>
        <translation>%1 B, gestempelt</translation>
    </message>
    <message>
        <source>Payload size: %1</source>
        <translation>Nutzdatengröße: %1</translation>
    </message>
    <message>
        <source>Every datagram is stamped: %1</source>
        <translation>Jedes Datagramm ist gestempelt: %1</translation>
    </message>
    <message>
        <source>Payload size, stamped: %1</source>
        <translation>Nutzdatengröße, gestempelt: %1</translation>
    </message>
    <message>
        <source>, %1 behind</source>
        <translation>, %1 im Rückstand</translation>
    </message>
    <message>
        <source>, %1 dropped</source>
        <translation>, %1 verworfen</translation>
    </message>
</context>
</TS>
