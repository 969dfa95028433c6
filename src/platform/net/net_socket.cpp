// POSIX sockets behind the network layer. Readiness is always asked with poll(): descriptor
// numbers above 1023 would overflow an fd_set.
#include "platform/net/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

// Turns an errno value into the numbering callers of this layer see; a code without a case comes
// back unchanged, so a result below 10000 is a plain errno value.
int32_t NetError_FromErrno(int error, bool forConnect)
{
    switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return 10035;
    // A non-blocking connect that has merely started reports the same 10035 as EAGAIN, so the
    // caller can treat both as "wait and ask again".
    case EINPROGRESS: return forConnect ? 10035 : 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    default: return error;
    }
}

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
int32_t NetError_Last(bool forConnect)
{
    return NetError_FromErrno(errno, forConnect);
}

// Fills the whole buffer or returns false, in which case its contents must not be used: part of it
// may already be written.
bool NetRandomBytes(void* out, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(out);
    while (length > 0) {
        // getrandom may deliver fewer bytes than asked for when the request is large or a signal
        // arrives, hence the loop over what remains.
        ssize_t got = getrandom(bytes, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

// Blocks while the resolver works. The list keeps the resolver's order and is empty on failure;
// the error text is written only when the lookup itself fails.
std::vector<NetAddress> NetResolve_All(const char* host, uint16_t port, std::string* error)
{
    std::vector<NetAddress> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list each address once per type, giving duplicates.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    char service[8];
    std::snprintf(service, sizeof service, "%u", unsigned(port));
    int status = getaddrinfo(host, service, &hints, &results);
    if (status != 0) {
        if (error != nullptr) *error = gai_strerror(status);
        return addresses;
    }
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || entry->ai_addrlen > sizeof(NetAddress::bytes))
            continue;
        NetAddress address;
        // The copied sockaddr already carries the port, because it was passed to getaddrinfo as
        // the service.
        std::memcpy(address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.length = uint32_t(entry->ai_addrlen);
        address.family = entry->ai_family == AF_INET ? 4 : 6;
        addresses.push_back(address);
    }
    freeaddrinfo(results);
    return addresses;
}

// Answers "localhost" and dotted addresses without asking the resolver; other names block in
// getaddrinfo, and the first result wins. On failure the address is left alone and the error
// receives a getaddrinfo code, not an errno value.
bool NetResolve_IPv4(const char* host, uint8_t address[4], int32_t* error)
{
    const char* numeric = std::strcmp(host, "localhost") == 0 ? "127.0.0.1" : host;
    in_addr parsed{};
    if (inet_pton(AF_INET, numeric, &parsed) == 1) {
        std::memcpy(address, &parsed, 4);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    int status = getaddrinfo(host, nullptr, &hints, &results);
    if (status != 0 || results == nullptr) {
        *error = status != 0 ? status : EAI_NONAME;
        return false;
    }
    sockaddr_in first{};
    std::memcpy(&first, results->ai_addr, sizeof first);
    std::memcpy(address, &first.sin_addr, 4);
    freeaddrinfo(results);
    return true;
}

// Gives the address without its port, or an empty string when the family is neither 4 nor 6.
std::string NetAddress_Text(const NetAddress& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family == 4) {
        sockaddr_in in{};
        std::memcpy(&in, address.bytes, sizeof in);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    } else if (address.family == 6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address.bytes, sizeof in6);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    }
    return text;
}

// Any family other than 6 opens an IPv4 socket. The socket starts non-blocking, so a connect on it
// normally returns before the connection is made.
int NetSocket_OpenStream(int32_t family)
{
    return socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

// Returns 0 when connected at once and 10035 while the attempt is under way; then wait for
// NetWait_Write and ask NetSocket_ConnectResult how it ended.
int32_t NetSocket_StartConnect(int socket, const NetAddress& address)
{
    // The copy gives connect() a properly aligned sockaddr; the address length must not exceed
    // this storage.
    sockaddr_storage storage{};
    std::memcpy(&storage, address.bytes, address.length);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&storage), socklen_t(address.length)) == 0) return 0;
    return NetError_Last(true);
}

// Meaningful only after a wait has reported the socket: SO_ERROR is also 0 while the connection is
// still being made. Reading it clears the pending error, so a second call would not see the
// failure again.
int32_t NetSocket_ConnectResult(int socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return NetError_Last();
    return error == 0 ? 0 : NetError_FromErrno(error, false);
}

// May send only part of the bytes; the caller must go on from the count returned. On -1 errno
// holds the reason.
int64_t NetSocket_Send(int socket, const void* bytes, size_t length)
{
    ssize_t sent;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process.
        sent = send(socket, bytes, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// For a stream, 0 with a non-zero length means the peer has finished sending; -1 leaves the reason
// in errno, EAGAIN meaning that nothing has arrived yet.
int64_t NetSocket_Receive(int socket, void* bytes, size_t length)
{
    ssize_t got;
    do {
        got = recv(socket, bytes, length, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

void NetSocket_Close(int socket)
{
    if (socket >= 0) close(socket);
}

// Sleeps until the socket is ready, the wake descriptor is signalled or the time runs out, which
// returns 0. A negative timeout waits without limit, and a negative wake descriptor leaves the
// wake out.
uint32_t NetSocket_Wait(int socket, uint32_t events, int wakeDescriptor, int timeoutMs)
{
    pollfd fds[2] = {};
    fds[0].fd = socket;
    fds[0].events = short(((events & NetWait_Read) ? POLLIN : 0) | ((events & NetWait_Write) ? POLLOUT : 0));
    nfds_t count = 1;
    if (wakeDescriptor >= 0) {
        fds[1].fd = wakeDescriptor;
        fds[1].events = POLLIN;
        count = 2;
    }
    int ready;
    do {
        ready = poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return ready < 0 ? uint32_t{NetWait_Error} : 0u;
    uint32_t flags = 0;
    // A hang-up counts as readable, so that the caller's next receive finds the remaining data or
    // the end of the stream.
    if (fds[0].revents & (POLLIN | POLLHUP)) flags |= NetWait_Read;
    if (fds[0].revents & POLLOUT) flags |= NetWait_Write;
    // poll reports these conditions even when they were not requested, so an error can come back
    // whatever the events asked for.
    if (fds[0].revents & (POLLERR | POLLNVAL)) flags |= NetWait_Error;
    if (count == 2 && (fds[1].revents & POLLIN)) flags |= NetWait_Wake;
    return flags;
}

// Checks all sockets at once without waiting. Returns how many have something to report, or -1,
// when every flag is false.
int32_t NetSocket_PollReadable(const int* sockets, size_t count, bool* readable)
{
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = sockets[i];
        fds[i].events = POLLIN;
    }
    int ready;
    do {
        ready = poll(fds.data(), nfds_t(count), 0);
    } while (ready < 0 && errno == EINTR);
    // Errors and hang-ups count as readable too, since a receive would then return at once instead
    // of waiting.
    for (size_t i = 0; i < count; ++i) readable[i] = ready > 0 && fds[i].revents != 0;
    return ready;
}

// The wake is an eventfd counter: a signal adds one and a drain resets it to zero, so three
// signals before a drain wake the waiter once. NetSocket_Wait does not drain it, and until someone
// does, each wait returns immediately.
int NetWake_Open()
{
    return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void NetWake_Signal(int wake)
{
    uint64_t one = 1;
    ssize_t written = write(wake, &one, sizeof one);
    (void)written;  // a full counter is already signalled
}

void NetWake_Drain(int wake)
{
    uint64_t value;
    ssize_t got = read(wake, &value, sizeof value);
    (void)got;  // nothing to drain is the same as drained
}

void NetWake_Close(int wake)
{
    if (wake >= 0) close(wake);
}

NetAddress NetAddress_FromIPv4(const uint8_t address[4], uint16_t port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, address, 4);
    NetAddress result;
    std::memcpy(result.bytes, &in, sizeof in);
    result.length = sizeof in;
    result.family = 4;
    return result;
}

int NetSocket_OpenDatagram()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
}

// Returns 0 or -1, with the reason in errno after a failed setsockopt. Switches treat any non-zero
// value as on; the two timeouts take milliseconds.
int32_t NetSocket_SetOption(int socket, NetOption option, int32_t value)
{
    int flag = value != 0 ? 1 : 0;
    switch (option) {
    case NetOption::NoDelay: return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag) == 0 ? 0 : -1;
    case NetOption::ReuseAddress: return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &flag, sizeof flag) == 0 ? 0 : -1;
    case NetOption::Broadcast: return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &flag, sizeof flag) == 0 ? 0 : -1;
    case NetOption::HardClose: {
        // With the option on, a zero linger time makes close() drop unsent data and reset the
        // connection instead of finishing it in the background.
        linger hard{flag, 0};
        return setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) == 0 ? 0 : -1;
    }
    case NetOption::ReceiveTimeout:
    case NetOption::SendTimeout: {
        timeval limit{};
        // For example, 1500 becomes 1 second and 500000 microseconds. A value of 0 means no
        // timeout at all, not an immediate one.
        limit.tv_sec = value / 1000;
        limit.tv_usec = (value % 1000) * 1000;
        int name = option == NetOption::ReceiveTimeout ? SO_RCVTIMEO : SO_SNDTIMEO;
        return setsockopt(socket, SOL_SOCKET, name, &limit, sizeof limit) == 0 ? 0 : -1;
    }
    }
    return -1;
}

// Reads the flags first and changes one bit, so the descriptor's other status flags survive.
int32_t NetSocket_SetNonBlocking(int socket, bool nonBlocking)
{
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0 ? 0 : -1;
}

int32_t NetSocket_BindIPv4(int socket, const uint8_t address[4], uint16_t port)
{
    NetAddress local = NetAddress_FromIPv4(address, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(local.bytes), socklen_t(local.length)) == 0 ? 0 : -1;
}

int32_t NetSocket_Listen(int socket, int32_t backlog)
{
    return listen(socket, backlog) == 0 ? 0 : -1;
}

// Returns -1 with EAGAIN when the listener is non-blocking and no connection is pending. The
// peer's address is not collected here; NetSocket_PeerIPv4 gives it later.
int NetSocket_Accept(int socket)
{
    // Linux does not pass the listener's non-blocking mode on to the accepted socket: ask for it.
    int accepted;
    do {
        accepted = accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    return accepted;
}

// A failed query also gives 0, so 0 does not prove that the socket is healthy or still open.
uint32_t NetSocket_BytesAvailable(int socket)
{
    int available = 0;
    if (ioctl(socket, FIONREAD, &available) != 0 || available < 0) return 0;
    return uint32_t(available);
}

// Takes one datagram; bytes beyond the given length are lost. The sender's address and port are
// written only on success, and a result of 0 is a valid empty datagram.
int64_t NetSocket_ReceiveFrom(int socket, void* bytes, size_t length, uint8_t fromAddress[4], uint16_t* fromPort)
{
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got;
    do {
        // MSG_DONTWAIT keeps this call from blocking even on a socket switched to blocking mode.
        got = recvfrom(socket, bytes, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) {
        std::memcpy(fromAddress, &from.sin_addr, 4);
        *fromPort = ntohs(from.sin_port);
    }
    return got;
}

int64_t NetSocket_SendToIPv4(int socket, const uint8_t address[4], uint16_t port, const void* bytes, size_t length)
{
    NetAddress target = NetAddress_FromIPv4(address, port);
    ssize_t sent;
    do {
        sent = sendto(socket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(target.bytes),
                      socklen_t(target.length));
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// Shared by the two queries below. The outputs stay untouched when the call fails or the socket is
// not IPv4.
static bool EndIPv4(int socket, bool peer, uint8_t address[4], uint16_t* port)
{
    sockaddr_in end{};
    socklen_t length = sizeof end;
    int status = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&end), &length)
                      : getsockname(socket, reinterpret_cast<sockaddr*>(&end), &length);
    if (status != 0 || end.sin_family != AF_INET) return false;
    std::memcpy(address, &end.sin_addr, 4);
    *port = ntohs(end.sin_port);
    return true;
}

bool NetSocket_PeerIPv4(int socket, uint8_t address[4], uint16_t* port)
{
    return EndIPv4(socket, true, address, port);
}

bool NetSocket_LocalIPv4(int socket, uint8_t address[4], uint16_t* port)
{
    return EndIPv4(socket, false, address, port);
}
