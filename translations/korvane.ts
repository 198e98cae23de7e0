<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>AppStatus</name>
    <message>
        <source>Settings cannot be saved: the folder %1 cannot be made (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings cannot be saved: the folder %1 is not writable (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings cannot be saved: %1 is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file %1: cannot open (%2); texts are not kept in the file until it can be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file %1: cannot write (%2); texts are not kept in the file until it can be written again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file %1: written again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1 is not a regular file: it was not read and will not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1 cannot be read: it was not read and will not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1 was not read whole (%2); its original content is kept in %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1 was not read whole (%2), and %3; it will not be written at close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings were not saved: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of hex characters in data is uneven!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1 byte(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UDP client: Failed to bind to %1 address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UDP client: Failed to bind to %1 interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create a UDP IPv6 socket: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create a UDP socket: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot enable broadcast on a UDP socket: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: not an IPv4 address in dotted form or an IPv6 address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot bind to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send to %1 from a socket of the other family</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send %1 bytes to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send %1 bytes to %2: only %3 bytes were sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload text of %1 characters: too large to show, kept and sent as it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot resolve host name &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot resolve host name &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: not an IPv6 address, or its zone is no interface of this host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sequence number at byte %1 needs a payload of at least %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The send time at byte %1 needs a payload of at least %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sequence number (bytes %1) and the send time (bytes %2) overlap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 datagram(s) dropped by this host: its send queue is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot ask a UDP socket for its send errors: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file %1: cannot move it to %2 at its size limit (%3); it grows past the limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1 is in use by another running Korvane (process %2): changes made here are not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings were not saved: not enough memory; the settings file %1 is kept as it was</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: a control character is no part of an address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: a control character is no part of an address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot bind to &quot;%1&quot;: a zone belongs only to a link-local address or to a multicast group of interface or link scope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: a zone belongs only to a link-local address or to a multicast group of interface or link scope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot send to &quot;%1&quot;: not an address to send to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file %1: written again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Out of memory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NetworkPage</name>
    <message>
        <source>&amp;Unicast TTL / hop limit:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unicast TTL / hop limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TTL or hop limit of unicast and broadcast datagrams, 1 to 255; 0 keeps the system&apos;s default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TTL (IPv4) or hop limit (IPv6) of unicast and broadcast datagrams; 0 keeps the system&apos;s default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Multicast TTL / hop limit:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast TTL / hop limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TTL or hop limit of multicast datagrams, 1 to 255; 1 keeps them on the local network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TTL (IPv4) or hop limit (IPv6) of multicast datagrams; above 1 they can cross routers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast loo&amp;p: members on this host receive too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whether this host&apos;s own members of a group get its multicast datagrams</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast &amp;interface:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The interface multicast datagrams leave by; empty: by route or bind address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by route or bind address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendType</name>
    <message>
        <source>whole buffer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>random buffer fragment</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StampsPage</name>
    <message>
        <source>Se&amp;quence number at byte:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes a big-endian sequence number into every datagram: 0 for the first sent after start, one more for each datagram sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence number offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The byte of the payload the sequence number starts at, 0 to 65527</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The byte of the payload the sequence number starts at; the first byte is 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence number si&amp;ze:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence number size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 bytes wrap to 0 after 4294967295, 8 bytes after 18446744073709551615</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send &amp;time at byte:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes the time each datagram is handed to the system into it: 8 bytes, big-endian, nanoseconds since 1970-01-01 00:00 UTC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send time offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The byte of the payload the send time starts at, 0 to 65527</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The byte of the payload the send time starts at; the first byte is 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both are written big-endian over the payload&apos;s own bytes, which keeps its size. The send time is in nanoseconds since 1970-01-01 00:00 UTC.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Built</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright (c) 2026 The Korvane developers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web page, opens in the browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>for updates and documentation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmLog</name>
    <message>
        <source>Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logged texts, oldest first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto &amp;Scroll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Log to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log files (*.log)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save the log to &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic sending: datagrams sent and rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;tatistics</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmSettings</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Window always on top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L&amp;ogging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Log to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Visible (buffered) log lines in log window:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visible (buffered) log lines in log window:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stamps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no size limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>up to %1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A log file that grows past %1 MiB is renamed with &quot;.1&quot; added to its name (replacing an older one), and a new log file is started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmStatistics</name>
    <message>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plot of the last 60 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Plot:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams per second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload, Mbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With UDP/IP headers, Mbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams sent:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes sent:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dropped by this host:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requested rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Behind schedule:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence numbers:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ended by:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The plot cannot be shown: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 datagrams/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No run yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>datagrams/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Achieved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requested</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV table, a row per second (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG picture of the plot (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot export the statistics to &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot export the plot to &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the picture was not made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no plot module at %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmUdpClient</name>
    <message>
        <source>UDP client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Data to send (hex string, e.g. ABCDEF0123456789)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data to send (hex string, e.g. ABCDEF0123456789)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send automatically at specified interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a&amp;utomatically at specified interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Interval (random) from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval (random) from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortest interval in milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval (random) to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Longest interval in milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data&amp;grams sent per tick from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams sent per tick from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fewest datagrams sent at each tick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams sent per tick to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>t&amp;o</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Most datagrams sent at each tick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send single message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send single &amp;message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The largest datagram is %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload size, above the largest datagram of %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic sending was stopped because sending failed:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The payload text (%1 characters) is too large to show here. It is kept and sent as it is; typing or pasting here replaces it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pac&amp;e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How automatic sending spaces the datagrams</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>random intervals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>steady rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stead&amp;y rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steady rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams per second, 1 to 10,000,000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>datagrams per second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bit rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The steady rate in bits a second: the payload alone, and with the UDP and IP headers of every datagram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop after datagrams</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datagrams a run sends at most; 0: no limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>datagrams</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop after seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seconds a run lasts at most; 0: no limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seco&amp;nds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Random seed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Random seed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 to 2147483647 repeats a run; -1: a new seed for each run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 bit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 kbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 Mbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 Gbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 Tbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bit rate of the payload on average, and with the UDP and IP headers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bit rate of the payload, and with the UDP and IP headers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s of %3/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 datagrams, %2/s, %3 dropped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sequence number (%1 bytes) at byte %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>send time (8 bytes) at byte %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 B, stamped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload size: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every datagram is stamped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Payload size, stamped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 behind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 dropped</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
