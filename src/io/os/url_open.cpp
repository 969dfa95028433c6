/*
 * Cleans up a URL, tests it against the allowed schemes and starts the desktop's opener with it.
 * OpenURL runs these steps in order and stops at the first that fails, with a console line.
 * FileUrl builds URLs for local paths in a form that passes the same test.
 */
#include "io/os/url_open.h"

#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/child_process.h"

#include <cstdio>
#include <string_view>

namespace {

// Kept in lower case, because the comparison lowers only the URL's letters.
constexpr std::string_view kAllowedPrefixes[] = {"http:", "https:", "mailto:", "file:/"};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool Allowed(std::string_view url)
{
    for (char c : url) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and every
        // UTF-8 URL would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    for (std::string_view prefix : kAllowedPrefixes) {
        if (StartsWithIgnoringCase(url, prefix)) return true;
    }
    return false;
}

bool Unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string OpenURL_Normalise(const char* url)
{
    std::string text = url != nullptr ? url : "";
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    // Written as at + 1 < size so that an empty text, whose size minus one would wrap around,
    // skips the loop.
    for (size_t at = 0; at + 1 < text.size();) {
        // The at == 0 test comes first, since there is no character before the first to look at.
        if (text[at] == '/' && text[at + 1] == '/' && (at == 0 || text[at - 1] != ':')) {
            text.erase(at, 1);
            // Steps back so that the shortened text is tested again; a longer run collapses fully,
            // "a///b" ending as "a/b".
            at = at > 0 ? at - 1 : 0;
        } else {
            ++at;
        }
    }
    return text;
}

// A '\' in a file name becomes %5C, so OpenURL's normalising does not turn it into a '/'. "/a b"
// gives "file:/a%20b".
std::string FileUrl(const std::string& path)
{
    std::string url = "file:/";
    // The path's own leading '/' is the one after "file:".
    const size_t start = !path.empty() && path[0] == '/' ? 1 : 0;
    // Room for '%', two digits and the NUL.
    char escaped[4];
    for (size_t i = start; i < path.size(); ++i) {
        // Unsigned, so that a byte such as 0xC3 prints as "C3" and not as a sign-extended int.
        const auto c = static_cast<unsigned char>(path[i]);
        if (Unreserved(c)) {
            url += char(c);
        } else {
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

int OpenURL(const char* url)
{
    // Normalised before the test, so the text that is checked is the very text the opener gets.
    const std::string normalised = OpenURL_Normalise(url);
    if (!Allowed(normalised)) {
        DebugConsolePrintf("OpenURL: URL scheme not allowed.\n");
        return 1;
    }
    // Placed after the scheme test, so a refused URL is reported as refused in headless runs too.
    if (Startup.headless) {
        DebugConsolePrintf("OpenURL: %s\n", normalised.c_str());
        return 1;
    }
    ChildProcess opener;
    if (!ChildProcess_Start(opener, {kUrlOpener, normalised}, false)) {
        DebugConsolePrintf("OpenURL: ShellExecute failed.\n");
        DebugConsolePrintf("OpenURL: %s could not be started; it is needed to open URLs.\n", kUrlOpener);
        return 1;
    }
    // The opener may keep the browser in the foreground: the frame reaps it later.
    return 0;
}
