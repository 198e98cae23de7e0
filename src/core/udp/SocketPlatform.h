#pragma once

// The platform's socket headers and the few calls that differ between BSD sockets and Winsock 2,
// for the socket class and the name lookups.
#ifdef _WIN32
// In this order: each needs the one before it.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "udp/NativeSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the socket layer once per process (Winsock's WSAStartup); nothing on POSIX.
void StartSockets();
// The error of the last socket call on this thread.
int LastSocketError();
// The system's English text for a socket error.
std::string SocketErrorText(int error);
// The system's symbolic name of a socket error ("EMSGSIZE"), empty when it has none; Windows'
// own codes get the POSIX names of the same errors, so that both read alike.
std::string SocketErrorName(int error);
// The text of a getaddrinfo failure `rc` (`systemError`: errno just after it, for EAI_SYSTEM).
std::string LookupErrorText(int rc, int systemError);
// Whether a bind failure refuses the local address itself: not this host's, or not this
// process's to use. A conflict with another socket and every other failure are not.
bool IsBindRefusal(int error);
bool IsInterrupted(int error);
void CloseSocket(NativeSocket socket);
// A new datagram socket of `family`, not inherited by child processes.
NativeSocket OpenDatagramSocket(int family);
// bind, refusing with the platform's "address not available" an address that is not this
// host's (wine binds any address without asking the host's own system).
int BindSocket(NativeSocket socket, const sockaddr* address, int length);
// Asks the socket to report what its sends meet: on Linux (IP_RECVERR) a full send queue fails
// the send instead of dropping the datagram unseen, and ICMP errors wait in the error queue.
// Windows reports a full queue by itself. False with the socket error set on failure.
bool AskForSendErrors(NativeSocket socket, bool ipv6);
// Whether a send failed only because this host's send queue was full (nothing went out).
bool IsSendQueueFull(int error);
// Makes reads and sends on the socket return at once instead of waiting.
bool SetNonBlocking(NativeSocket socket);
// Asks for a receive buffer of `bytes` (beyond the system's cap where this process may);
// returns the size granted for data.
int SetReceiveBuffer(NativeSocket socket, int bytes);
// Asks the system to stamp each datagram with its arrival time (Linux: SO_TIMESTAMPNS).
// Windows has no such stamp: the time is taken when the datagram is read.
bool AskForArrivalTimes(NativeSocket socket);
// Joins the IPv4 group (network order) on the interface of `index` (0: by route).
int JoinGroupV4(NativeSocket socket, std::uint32_t group, unsigned index);
// setsockopt with the value's address as the platform wants it.
int SetSocketOption(NativeSocket socket, int level, int name, const void* value, std::size_t size);
#ifdef _WIN32
// This host's adapters of `family` (AF_UNSPEC: all) as GetAdaptersAddresses lists them, in a
// buffer that holds the list; empty when it cannot be had.
std::vector<unsigned char> AdapterList(int family);
#endif
// Makes multicast datagrams of an IPv4 socket leave by the interface of `index` (0: by route).
int SetMulticastInterfaceV4(NativeSocket socket, unsigned index);

} // namespace platform
