// The network layer over POSIX sockets: descriptors, the resolver, readiness waits, wake-ups and
// random bytes. Every send passes MSG_NOSIGNAL, so a peer that went away gives an error, never a
// signal that ends the process; errors come back as the Winsock-numbered codes the runner reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An address as the resolver answered it, opaque to the layers above.
struct NetAddress {
    uint8_t bytes[128] = {};
    uint32_t length = 0;
    int32_t family = 0;  // 4 or 6
};

// The Winsock-numbered code of a POSIX error. A connect that is under way (EINPROGRESS) reads as
// 10035, the code a caller of connect tests for; elsewhere EINPROGRESS is 10036. An error without a
// Winsock counterpart keeps its own number.
int32_t NetError_FromErrno(int error, bool forConnect);
// The code of the calling thread's last error.
int32_t NetError_Last(bool forConnect = false);

// Fills the bytes from the kernel's random source; false when it could not.
bool NetRandomBytes(void* out, size_t length);

// Every address of the host for the port, IPv6 and IPv4 in the resolver's order; empty when the name
// does not resolve (with the resolver's text in error).
std::vector<NetAddress> NetResolve_All(const char* host, uint16_t port, std::string* error);
// The address's numeric text ("127.0.0.1", "::1").
std::string NetAddress_Text(const NetAddress& address);

// The IPv4 address of a host for the table's sockets: "localhost" is 127.0.0.1 and a dotted quad is
// taken as it stands, without a lookup; any other name takes the resolver's first IPv4 answer.
// False with the resolver's code in *error when there is none.
bool NetResolve_IPv4(const char* host, uint8_t address[4], int32_t* error);

// A non-blocking stream socket for the address's family; -1 with the error in NetError_Last.
int NetSocket_OpenStream(int32_t family);
// Starts a connect: 0 when connected at once, 10035 while under way, else the failure's code.
int32_t NetSocket_StartConnect(int socket, const NetAddress& address);
// The outcome of a connect that poll reported writable: 0 or the failure's code.
int32_t NetSocket_ConnectResult(int socket);
// Bytes sent, or -1 with the error in NetError_Last (10035 when the socket would block).
int64_t NetSocket_Send(int socket, const void* bytes, size_t length);
// Bytes received, 0 when the peer closed, or -1 with the error in NetError_Last.
int64_t NetSocket_Receive(int socket, void* bytes, size_t length);
void NetSocket_Close(int socket);

enum NetWaitFlags : uint32_t { NetWait_Read = 1, NetWait_Write = 2, NetWait_Wake = 4, NetWait_Error = 8 };
// Waits up to timeoutMs (negative: without limit) for the socket to be ready for what `events`
// asks, or for the wake descriptor (-1 for none). Answers the NetWaitFlags that hold, 0 on timeout.
uint32_t NetSocket_Wait(int socket, uint32_t events, int wakeDescriptor, int timeoutMs);

// Without waiting: marks in `readable` each socket that has bytes, a connection to accept, or an end
// or error to report. The number marked, or -1 when poll failed (the error in NetError_Last).
int32_t NetSocket_PollReadable(const int* sockets, size_t count, bool* readable);

// A descriptor another thread signals to end a wait early.
int NetWake_Open();
void NetWake_Signal(int wake);
void NetWake_Drain(int wake);
void NetWake_Close(int wake);

// IPv4 sockets for the socket table: addresses are four bytes in network order, ports host order.
NetAddress NetAddress_FromIPv4(const uint8_t address[4], uint16_t port);
// A non-blocking datagram (UDP) socket; -1 with the error in NetError_Last.
int NetSocket_OpenDatagram();

enum class NetOption {
    NoDelay,         // TCP_NODELAY on or off
    HardClose,       // SO_LINGER: on with 0 seconds when the value is non-zero, off otherwise
    ReceiveTimeout,  // SO_RCVTIMEO in milliseconds
    SendTimeout,     // SO_SNDTIMEO in milliseconds
    ReuseAddress,    // SO_REUSEADDR
    Broadcast,       // SO_BROADCAST
};
// 0 on success, else -1 with the error in NetError_Last.
int32_t NetSocket_SetOption(int socket, NetOption option, int32_t value);
int32_t NetSocket_SetNonBlocking(int socket, bool nonBlocking);
int32_t NetSocket_BindIPv4(int socket, const uint8_t address[4], uint16_t port);
int32_t NetSocket_Listen(int socket, int32_t backlog);
// An accepted connection, non-blocking like its listener; -1 with the error in NetError_Last.
int NetSocket_Accept(int socket);
// The bytes waiting to be read (for a datagram socket: the size of the first datagram).
uint32_t NetSocket_BytesAvailable(int socket);
// One datagram without waiting, with its sender; -1 with the error in NetError_Last (10035 when
// none is waiting). A 0-byte datagram answers 0.
int64_t NetSocket_ReceiveFrom(int socket, void* bytes, size_t length, uint8_t fromAddress[4], uint16_t* fromPort);
int64_t NetSocket_SendToIPv4(int socket, const uint8_t address[4], uint16_t port, const void* bytes, size_t length);
// The IPv4 peer or local end of a socket; false when it has none.
bool NetSocket_PeerIPv4(int socket, uint8_t address[4], uint16_t* port);
bool NetSocket_LocalIPv4(int socket, uint8_t address[4], uint16_t* port);
