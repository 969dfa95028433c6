/*
 * Checks how system errors become printed text and how plain host names become addresses. The
 * first test sets errno, lets the reporter print and compares the whole output, then asks the text
 * lookup directly. The second resolves hosts whose answers are fixed, so it depends on no name
 * server. Both run through a table and name the failing row with a scoped trace.
 */
#include "net/sockets/socket_errors.h"

#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// ENOENT stands for a code that has no text: the reporter prints nothing for it. The direct lookup
// takes Winsock numbers such as 10108 and answers null, not an empty string, for 0.
TEST(SocketErrors, SystemErrorsPrintTheirTexts)
{
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {EINTR, "Error (WSAEINTR): interrupted system call\n"},
        {EBADF, "Error (WSAEBADF): bad file number\n"},
        {EACCES, "Error (WSAEACCES): permission denied\n"},
        {EFAULT, "Error (WSAEFAULT): bad address\n"},
        {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
        {EMFILE, "Error (WSAEMFILE): too many open files\n"},
        {EAGAIN, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
        {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {EMSGSIZE, "Error (WSAEDESTADDRREQ): message too long\n"},
        {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {ENOPROTOOPT, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {ENOENT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        errno = c.error;
        testing::internal::CaptureStdout();
        Winsock_ReportLastError();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
    EXPECT_STREQ(SocketErrorText(10108), "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n");
    EXPECT_EQ(SocketErrorText(0), nullptr);
}

TEST(SocketAddresses, LocalhostAndDottedQuadsNeedNoLookup)
{
    struct Case {
        const char* host;
        uint8_t address[4];
    } cases[] = {{"localhost", {127, 0, 0, 1}}, {"127.0.0.1", {127, 0, 0, 1}}, {"10.20.30.40", {10, 20, 30, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Cleared for each row, so an address left from the row before cannot pass for this one's.
        // The bytes are in the order they are written, 10 first for 10.20.30.40.
        uint8_t address[4] = {};
        int32_t error = 0;
        ASSERT_TRUE(NetResolve_IPv4(c.host, address, &error));
        EXPECT_EQ(std::vector<uint8_t>(address, address + 4), std::vector<uint8_t>(c.address, c.address + 4));
    }
}

}  // namespace
