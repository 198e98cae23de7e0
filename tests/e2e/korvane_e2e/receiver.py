"""UDP receivers on the loopback interface."""

import socket
import struct
import time


class Receiver:
    """A UDP socket on 127.0.0.1 or in a multicast group on the loopback interface."""

    def __init__(self, address="127.0.0.1", port=0, group=None, buffer_size=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if buffer_size:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer_size)
        self.sock.bind((group or address, port))
        if group:
            request = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("127.0.0.1"))
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, request)
        self.port = self.sock.getsockname()[1]

    def receive(self, timeout=5.0):
        """The next datagram's payload, or None when none comes in time."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(65536)
        except (socket.timeout, BlockingIOError):
            return None

    def drain(self):
        """Every datagram waiting now."""
        got = []
        while True:
            data = self.receive(0.0)
            if data is None:
                return got
            got.append(data)

    def count_for(self, seconds, limit=1000000):
        """How many datagrams arrive within the next `seconds` (at most `limit` are read)."""
        deadline = time.monotonic() + seconds
        count = 0
        while count < limit:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if self.receive(min(left, 0.05)) is not None:
                count += 1
        return count

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
        return False
