/*
 * Answers questions about the system by passing them to the platform layer and shaping the
 * replies. The OS version is parsed from the release text into one number, and the density queries
 * fall back to a default when the display gives none. No state is kept between calls.
 */
#include "io/os/os_queries.h"

#include "platform/system/network_interfaces.h"
#include "platform/system/process.h"
#include "platform/window/display_dpi.h"
#include "platform/window/window.h"

#include <cstdlib>

namespace {

constexpr float kDefaultDpi = 96;

// Reads the digits at `text`; false when there are none.
bool ReadNumber(const char*& text, long* value)
{
    char* end = nullptr;
    // Checked first because strtol would also take leading spaces or a sign.
    if (*text < '0' || *text > '9') return false;
    *value = std::strtol(text, &end, 10);
    text = end;
    return true;
}

}  // namespace

double OSVersion_FromRelease(const char* release)
{
    const char* at = release != nullptr ? release : "";
    long major = 0;
    long minor = 0;
    // Each test moves `at` on for the next, so their order matters. Text after the second number
    // is ignored, but a release without one, such as "6", gives -1.
    if (!ReadNumber(at, &major) || *at++ != '.' || !ReadNumber(at, &minor)) return -1;
    // Each part must fit 16 bits, or the minor number would run into the major; a number too long
    // for strtol comes back as its largest value and is refused here too.
    if (major > 0xFFFF || minor > 0xFFFF) return -1;
    // 5.15 gives 5 × 65536 + 15 = 327695.
    return double(major) * 65536 + double(minor);
}

double OS_GetVersion() { return OSVersion_FromRelease(SystemRelease().c_str()); }

bool Network_IsConnected() { return NetworkInterfaces_AnyConnected(); }

bool Window_HasFocus() { return PlatformWindow_HasInputFocus(); }

float Display_GetDpiX()
{
    float x = 0, y = 0;
    return Display_GetDpi(&x, &y) ? x : kDefaultDpi;
}

float Display_GetDpiY()
{
    float x = 0, y = 0;
    return Display_GetDpi(&x, &y) ? y : kDefaultDpi;
}
