// What a lost display connection's line says failed, read off the connection's socket in every
// state the server can leave it: ended with or without last words, ended on requests it never
// read, still open, and no socket at all.
#include "platform/window/x11_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class ServerEnd { Closes, Stays };

struct ConnectionCase {
    const char* name;
    size_t serverSent;  // bytes the server sent that the client has not read yet
    size_t clientSent;  // bytes the client sent that the server never read
    ServerEnd end;
    std::string failure;
};

// Sends `count` bytes without waiting: at most what the socket's buffer takes.
void SendUnread(int socket, size_t count)
{
    const std::vector<char> bytes(count, 'x');
    size_t sent = 0;
    while (sent < count) {
        const ssize_t put = send(socket, bytes.data() + sent, count - sent, MSG_DONTWAIT);
        if (put <= 0) break;
        sent += size_t(put);
    }
}

TEST(X11ConnectionFailure, TheLineSaysWhatTheSocketShows)
{
    const std::string closed = "the server closed it";
    const std::string refused = "Xlib could not go on with it";
    const ConnectionCase cases[] = {
        {"ended without a word", 0, 0, ServerEnd::Closes, closed},
        {"ended after a few words", 32, 0, ServerEnd::Closes, closed},
        // More than the reads look at one at a time, as much as the socket holds.
        {"ended after a full buffer", 1 << 20, 0, ServerEnd::Closes, closed},
        {"ended on requests it never read", 0, 64, ServerEnd::Closes, std::strerror(ECONNRESET)},
        {"ended on requests it never read, after words", 32, 64, ServerEnd::Closes, std::strerror(ECONNRESET)},
        {"still open and quiet", 0, 0, ServerEnd::Stays, refused},
        {"still open, words waiting", 32, 0, ServerEnd::Stays, refused},
    };
    for (const ConnectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const int client = ends[0], server = ends[1];
        SendUnread(server, c.serverSent);
        SendUnread(client, c.clientSent);
        if (c.end == ServerEnd::Closes) close(server);
        EXPECT_EQ(X11Display_ConnectionFailure(client), c.failure);
        close(client);
        if (c.end == ServerEnd::Stays) close(server);
    }
}

TEST(X11ConnectionFailure, NoSocketIsNamedAsTheSystemsError)
{
    EXPECT_EQ(std::string(X11Display_ConnectionFailure(-1)), std::strerror(EBADF));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(std::string(X11Display_ConnectionFailure(ends[0])), std::strerror(ENOTSOCK));
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
