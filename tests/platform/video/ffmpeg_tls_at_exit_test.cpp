// GnuTLS, FFmpeg's TLS, frees its state from its library destructor at exit unless an
// initialisation is still open, which would pull it from under a decoding thread in a handshake
// while a library's exit() runs. Loaded by the platform, FFmpeg leaves one open: the destructor's
// own step, taken here in a child, leaves GnuTLS whole (it still makes a certificate), where a
// GnuTLS loaded alone is freed by it.
#include "platform/video/ffmpeg_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kGnuTlsWhole = 3;
constexpr int kGnuTlsFreed = 4;

// Ends the child by what GnuTLS is after the step its destructor takes at exit.
void EndByGnuTlsAfterItsExitStep()
{
    void* gnutls = dlopen("libgnutls.so.30", RTLD_NOW | RTLD_NOLOAD);
    if (gnutls == nullptr) _exit(1);
    const auto deinit = reinterpret_cast<void (*)()>(dlsym(gnutls, "gnutls_global_deinit"));
    const auto makeCertificate = reinterpret_cast<int (*)(void**)>(dlsym(gnutls, "gnutls_x509_crt_init"));
    const auto freeCertificate = reinterpret_cast<void (*)(void*)>(dlsym(gnutls, "gnutls_x509_crt_deinit"));
    if (deinit == nullptr || makeCertificate == nullptr || freeCertificate == nullptr) _exit(1);
    deinit();
    void* certificate = nullptr;
    if (makeCertificate(&certificate) != 0) _exit(kGnuTlsFreed);
    freeCertificate(certificate);
    _exit(kGnuTlsWhole);
}

struct GnuTlsLoad {
    const char* name;
    void (*load)();
    int exitCode;
};

TEST(FFmpegTlsAtExit, ThePlatformsFFmpegLeavesGnuTlsWholePastItsExitStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const GnuTlsLoad loads[] = {
        {"FFmpeg loaded by the platform", [] { ASSERT_NE(FFmpegLibrary_Load(), nullptr); }, kGnuTlsWhole},
        // What the platform keeps GnuTLS from doing: loaded alone, it frees its state.
        {"GnuTLS loaded alone", [] { ASSERT_NE(dlopen("libgnutls.so.30", RTLD_NOW), nullptr); }, kGnuTlsFreed},
    };
    for (const GnuTlsLoad& each : loads) {
        SCOPED_TRACE(each.name);
        EXPECT_EXIT(
            {
                each.load();
                EndByGnuTlsAfterItsExitStep();
            },
            testing::ExitedWithCode(each.exitCode), "");
    }
}

}  // namespace
