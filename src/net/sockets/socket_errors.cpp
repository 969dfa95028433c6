// The error texts are kept exactly as players and tools have always seen them, misprints included.
#include "net/sockets/socket_errors.h"

#include "core/consoles/console.h"
#include "platform/net/net_socket.h"

namespace {

// Pairs a Winsock number with a text that carries its own line break, so it is printed as it
// stands.
struct SocketErrorEntry {
    int32_t code;
    const char* text;
};

// Lookup is by the number alone; the name inside a text plays no part in it, so entries may share
// a name.
constexpr SocketErrorEntry kSocketErrors[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

}  // namespace

// Searches the table from the top: 10061 gives the "Connection refused." line, and a code that is
// not listed, such as 0, gives null. The text is a string literal, so callers must not free it.
const char* SocketErrorText(int32_t code)
{
    for (const SocketErrorEntry& entry : kSocketErrors)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// Call it right after the failing operation, before another socket call can replace the thread's
// last error. A code without a text prints nothing.
void Winsock_ReportLastError()
{
    if (const char* text = SocketErrorText(NetError_Last())) DebugConsolePrintf("%s", text);
}
