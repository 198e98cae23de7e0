"""A tiny DNS server on 127.0.0.1 in the test's network namespace, and the system's resolver
pointed at it for this process and its children only."""

import os
import socket
import struct
import tempfile
import threading

from . import namespace

_resolv_conf = None


def point_resolver_at(address="127.0.0.1", options=()):
    """Points the system's resolver, for this process and its children only (a bind mount in
    the private mount namespace), at a name server on `address` (inside this network
    namespace: one the test runs itself, see NameServer). `options` are resolv.conf options
    such as "timeout:1"; the system's defaults otherwise. A later call rewrites the same file."""
    global _resolv_conf
    first = _resolv_conf is None
    if first:
        folder = tempfile.mkdtemp(prefix="korvane-e2e-resolv-")
        namespace.remove_at_end(folder)
        _resolv_conf = os.path.join(folder, "resolv.conf")
    with open(_resolv_conf, "w") as f:
        f.write("nameserver %s\n" % address)
        if options:
            f.write("options %s\n" % " ".join(options))
    os.chmod(_resolv_conf, 0o644)
    if first:
        namespace.bind_mount(_resolv_conf, "/etc/resolv.conf")


class NameServer:
    """A tiny DNS server on 127.0.0.1:53 in the test's network namespace. It answers A queries
    for the names in `answers` (name -> IPv4 address), says "no such name" for every other name
    (an empty answer for other query types), or, when `silent`, never answers at all. It counts
    the queries for each name. With `delay` (seconds) every answer comes that much later, as from
    a slow name server."""

    def __init__(self, answers=None, silent=False, delay=0.0, address="127.0.0.1", port=53):
        self._lock = threading.Lock()
        self._answers = {k.lower().rstrip("."): v for k, v in (answers or {}).items()}
        self.silent = silent
        self.delay = delay
        self._queries = {}
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, port))
        self.sock.settimeout(0.1)
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def set_answer(self, name, address):
        with self._lock:
            self._answers[name.lower().rstrip(".")] = address

    def queries(self, name=None):
        """How many queries came for `name` (for every name when None)."""
        with self._lock:
            if name is None:
                return sum(self._queries.values())
            return self._queries.get(name.lower().rstrip("."), 0)

    def stop(self):
        self._stopping = True
        self._thread.join(5)
        self.sock.close()

    def _serve(self):
        while not self._stopping:
            try:
                query, client = self.sock.recvfrom(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            parsed = self._parse(query)
            if parsed is None:
                continue
            name, qtype, question_end = parsed
            with self._lock:
                self._queries[name] = self._queries.get(name, 0) + 1
                address = self._answers.get(name)
                silent = self.silent
            if silent:
                continue
            reply = self._reply(query, question_end, qtype, address)
            if self.delay > 0:
                later = threading.Timer(self.delay, self._send, (reply, client))
                later.daemon = True
                later.start()
            else:
                self._send(reply, client)

    def _send(self, reply, client):
        try:
            self.sock.sendto(reply, client)
        except OSError:
            pass  # stopped meanwhile

    @staticmethod
    def _parse(query):
        if len(query) < 12:
            return None
        labels, pos = [], 12
        while pos < len(query) and query[pos] != 0:
            length = query[pos]
            labels.append(query[pos + 1:pos + 1 + length].decode("ascii", "replace"))
            pos += 1 + length
        if pos + 5 > len(query):
            return None
        qtype = struct.unpack("!H", query[pos + 1:pos + 3])[0]
        return ".".join(labels).lower(), qtype, pos + 5

    @staticmethod
    def _reply(query, question_end, qtype, address):
        query_id = query[:2]
        recursion_desired = query[2] & 0x01
        answer = b""
        rcode = 3  # no such name
        if address is not None:
            rcode = 0
            if qtype == 1:
                answer = (struct.pack("!HHHIH", 0xC00C, 1, 1, 0, 4)
                          + socket.inet_aton(address))
        flags = struct.pack("!BB", 0x80 | recursion_desired, 0x80 | rcode)
        counts = struct.pack("!HHHH", 1, 1 if answer else 0, 0, 0)
        return query_id + flags + counts + query[12:question_end] + answer
