#include "platform/net/openssl_library.h"
#include "platform/net/tls_stream.h"
#include "platform/system/platform_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* openSslLogLines = nullptr;

// Puts the installed libraries and the log sink back however a case ends.
struct OpenSslPointedElsewhere {
    PlatformLogSink sink;
    explicit OpenSslPointedElsewhere(const OpenSslSonames& sonames)
        : sink(PlatformLog_SetSink([](const char* line) { openSslLogLines->emplace_back(line); }))
    {
        OpenSslLibrary_SetSonames(sonames);
    }
    ~OpenSslPointedElsewhere()
    {
        OpenSslLibrary_SetSonames(OpenSslLibrary_InstalledSonames());
        PlatformLog_SetSink(sink);
    }
};

// OpenSSL is loaded when the first stream is made: a library or a function that cannot be found
// fails the stream with a reason and one line naming it, and the installed libraries load again
// afterwards.
TEST(TlsStream, AnOpenSslThatCannotBeLoadedFailsTheStreamWithOneLine)
{
    struct Case {
        const char* what;
        std::string OpenSslSonames::* library;
        const char* soname;
        const char* named;
    };
    const Case cases[] = {
        {"a missing library", &OpenSslSonames::ssl, "libssl.so.0-absent", "libssl.so.0-absent"},
        {"a library without the functions", &OpenSslSonames::crypto, "libz.so.1", "libz.so.1 has no BIO_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        openSslLogLines = &lines;
        std::string error;
        {
            OpenSslSonames sonames = OpenSslLibrary_InstalledSonames();
            sonames.*c.library = c.soname;
            const OpenSslPointedElsewhere pointed(sonames);
            EXPECT_EQ(TlsStream::Create(-1, "example.org", &error), nullptr);
        }
        EXPECT_EQ(error, "OpenSSL could not be loaded");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        EXPECT_NE(TlsStream::Create(-1, "example.org", &error), nullptr) << error;
    }
}

}  // namespace
