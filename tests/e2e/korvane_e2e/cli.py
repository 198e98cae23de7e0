"""Runs of the real korvane-cli, and what the command-line tests need around it: receivers of
both families, veth pairs, an nftables table, waiting for a port to be bound."""

import os
import socket
import struct
import subprocess

from .processes import die_with_parent, require_tool
from .waiting import wait_until


class Cli:
    """korvane-cli with a home and runtime folder of the test's own and English messages."""

    def __init__(self, executable, folder):
        self.executable = executable
        self.folder = str(folder)
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.environment = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=runtime,
                                LC_ALL="C")
        self.environment.pop("DISPLAY", None)
        self.environment.pop("WAYLAND_DISPLAY", None)
        self.running = []

    def run(self, args, timeout=60):
        """Runs to the end; returns the CompletedProcess (text output)."""
        return subprocess.run([self.executable] + list(args), env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=timeout, preexec_fn=die_with_parent)

    def start(self, args, stderr=subprocess.PIPE):
        """Starts in the background; finish() collects it. `stderr` may be a terminal's end."""
        process = subprocess.Popen([self.executable] + list(args), env=self.environment,
                                   stdout=subprocess.PIPE, stderr=stderr, text=True,
                                   preexec_fn=die_with_parent)
        self.running.append(process)
        return process

    @staticmethod
    def finish(process, timeout=60):
        """Waits for a started run; returns (exit code, stdout, stderr)."""
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err

    def stop_all(self):
        for process in self.running:
            if process.poll() is None:
                process.kill()
                process.communicate()


def udp_port_bound(port):
    """Whether some socket in this namespace is bound to UDP port `port` (IPv4 or IPv6)."""
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    local = line.split()[1]
                    if int(local.rsplit(":", 1)[1], 16) == port:
                        return True
        except OSError:
            continue
    return False


def wait_bound(port, process=None):
    def bound():
        if process is not None and process.poll() is not None:
            raise AssertionError("the receiver ended early: %s" % (process.communicate(),))
        return udp_port_bound(port)
    wait_until(bound, 10, "UDP port %d to be bound" % port)


def free_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as s:
        s.bind(("::", 0))
        return s.getsockname()[1]


# Linux's values, which Python's socket module leaves out.
IP_RECVTTL = 12
SO_RCVBUFFORCE = 33


class Socket:
    """A plain receiving socket of either family, joined to a group when asked."""

    def __init__(self, family=socket.AF_INET, address=None, group=None, interface=None):
        self.sock = socket.socket(family, socket.SOCK_DGRAM)
        # Room for a whole run read after it ended: as root past net.core.rmem_max.
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 64 * 1024 * 1024)
        except PermissionError:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024 * 1024)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            self.sock.bind((address or "::", 0))
        else:
            self.sock.bind((group or address or "0.0.0.0", 0))
        self.port = self.sock.getsockname()[1]
        if group and family == socket.AF_INET:
            index = socket.if_nametoindex(interface or "lo")
            request = struct.pack("4s4si", socket.inet_aton(group), socket.inet_aton("0.0.0.0"),
                                  index)
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, request)
        elif group:
            request = socket.inet_pton(socket.AF_INET6, group) + struct.pack(
                "@I", socket.if_nametoindex(interface))
            self.sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP, request)

    def receive_all(self, quiet=0.5, limit=1000000):
        """Every datagram until none has come for `quiet` seconds: [(payload, source address)]."""
        got = []
        self.sock.settimeout(quiet)
        while len(got) < limit:
            try:
                data, source = self.sock.recvfrom(65536)
            except socket.timeout:
                break
            got.append((data, source[0]))
        return got

    def receive_ttls(self, quiet=0.5):
        """The TTL (IPv4) each datagram arrived with, until none has come for `quiet` seconds."""
        self.sock.setsockopt(socket.IPPROTO_IP, IP_RECVTTL, 1)
        ttls = []
        self.sock.settimeout(quiet)
        while True:
            try:
                _, ancillary, _, _ = self.sock.recvmsg(65536, socket.CMSG_SPACE(4))
            except socket.timeout:
                return ttls
            ttls += [struct.unpack("@i", data)[0] for level, kind, data in ancillary
                     if level == socket.IPPROTO_IP and kind == socket.IP_TTL]

    def close(self):
        self.sock.close()


def run_tool(args):
    require_tool(args[0])
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def make_veth(name, peer):
    """A veth pair, both ends up, with an IPv6 address on each that needs no duplicate check."""
    run_tool(["ip", "link", "add", name, "type", "veth", "peer", "name", peer])
    for end, address in ((name, "fd00:4b::1/64"), (peer, "fd00:4b::2/64")):
        run_tool(["ip", "link", "set", end, "up"])
        run_tool(["ip", "-6", "addr", "add", address, "dev", end, "nodad"])
    # Until the kernel has brought the link up, nothing leaves by it.
    wait_until(lambda: "LOWER_UP" in run_tool(["ip", "link", "show", name]), 10,
               "%s to come up" % name)


def remove_link(name):
    subprocess.run(["ip", "link", "del", name], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def drop_every_hundredth(port, table="korvane_loss"):
    """An nftables table whose input chain drops every 100th UDP datagram to `port` (the 51st,
    151st, ...), where a receiver on this host would get it: the sender's own calls all
    succeed. The loopback's segmentation offload is turned off meanwhile (remove_table turns it
    on again): a segmented send would otherwise meet the rule as one packet of many datagrams."""
    run_tool(["ip", "link", "set", "lo", "gso_max_segs", "1"])
    rules = ("table inet %s {\n"
             "  chain input {\n"
             "    type filter hook input priority 0; policy accept;\n"
             "    udp dport %d numgen inc mod 100 == 50 drop\n"
             "  }\n"
             "}\n" % (table, port))
    require_tool("nft")
    result = subprocess.run(["nft", "-f", "-"], input=rules, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("nft failed: %s" % result.stderr.strip())


def remove_table(table="korvane_loss"):
    subprocess.run(["nft", "delete", "table", "inet", table], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    run_tool(["ip", "link", "set", "lo", "gso_max_segs", "65535"])
