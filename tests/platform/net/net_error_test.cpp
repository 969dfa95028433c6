/*
 * Pins three parts of the socket layer: errno values turned into Winsock numbers, a connect
 * followed from its start through a wait to its result, and a wake descriptor that ends a wait.
 * The last two run on real descriptors, opened and closed within the test.
 */
#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(NetError, PosixErrorsTakeTheirWinsockNumbers)
{
    // EAGAIN and EWOULDBLOCK share 10035, and the ENOENT row expects its errno value back
    // unchanged.
    struct Case {
        int error;
        int32_t code;
    } cases[] = {{EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},       {EFAULT, 10014},
                 {EINVAL, 10022},        {EMFILE, 10024},       {EAGAIN, 10035},       {EWOULDBLOCK, 10035},
                 {EINPROGRESS, 10036},   {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
                 {EMSGSIZE, 10040},      {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
                 {EOPNOTSUPP, 10045},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061}, {ENOENT, ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(NetError_FromErrno(c.error, false), c.code);
    }
    // A connect under way is the "would block" a caller of connect waits on.
    EXPECT_EQ(NetError_FromErrno(EINPROGRESS, true), 10035);
}

TEST(NetSocket, ConnectToAClosedLoopbackPortIsRefused)
{
    std::string error;
    std::vector<NetAddress> addresses = NetResolve_All("127.0.0.1", 1, &error);
    ASSERT_EQ(addresses.size(), 1u) << error;
    EXPECT_EQ(NetAddress_Text(addresses[0]), "127.0.0.1");
    int socket = NetSocket_OpenStream(addresses[0].family);
    ASSERT_GE(socket, 0);
    int32_t code = NetSocket_StartConnect(socket, addresses[0]);
    // The refusal may come at once or only after a wait for writability, so 10035 is waited out
    // before the result is read; both ways must end in 10061.
    if (code == 10035) {
        ASSERT_NE(NetSocket_Wait(socket, NetWait_Write, -1, 5000), 0u);
        code = NetSocket_ConnectResult(socket);
    }
    EXPECT_EQ(code, 10061);
    NetSocket_Close(socket);
}

TEST(NetWake, ASignalEndsAWait)
{
    int wake = NetWake_Open();
    ASSERT_GE(wake, 0);
    NetWake_Signal(wake);
    EXPECT_EQ(NetSocket_Wait(-1, 0, wake, 5000), uint32_t(NetWait_Wake));
    // Once drained, the same wait with a timeout of 0 must report nothing, so an old signal does
    // not end a later wait.
    NetWake_Drain(wake);
    EXPECT_EQ(NetSocket_Wait(-1, 0, wake, 0), 0u);
    NetWake_Close(wake);
}

}  // namespace
