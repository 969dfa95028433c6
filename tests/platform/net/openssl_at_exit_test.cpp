// OpenSSL's own clean-up at exit would free what a network thread may still use while a library's
// exit() runs the exit handlers beside it. Started by the platform, for a TLS stream or under
// libcurl, OpenSSL registers none: seen from an exit handler registered before it, which runs after
// every later one, OpenSSL still takes an initialisation, which it refuses once cleaned up.
#include "platform/http/http_transfer.h"
#include "platform/net/openssl_library.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kStillUp = 3;
constexpr int kCleanedUp = 4;

void EndByOpenSslsState() { _exit(OPENSSL_init_crypto(0, nullptr) == 1 ? kStillUp : kCleanedUp); }

struct AtExitCase {
    const char* name;
    void (*start)();
    int exitCode;
};

TEST(OpenSslAtExit, ThePlatformsOpenSslIsStillWholeAfterEveryOtherExitHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AtExitCase cases[] = {
        {"a TLS stream's load", [] { OpenSslLibrary_Load(); }, kStillUp},
        {"libcurl's set-up", [] { HttpTransfer_Setup(); }, kStillUp},
        // What the platform keeps OpenSSL from doing: started with its defaults, it cleans up.
        {"OpenSSL's own start", [] { OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr); }, kCleanedUp},
    };
    for (const AtExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::atexit(EndByOpenSslsState);
                c.start();
                std::exit(0);
            },
            testing::ExitedWithCode(c.exitCode), "");
    }
}

}  // namespace
