/*
 * Derives a stable identifier from the first usable machine id file. Each path's first line is
 * checked for the raw id form, and the first that passes becomes the HMAC key over the fixed
 * label; the digest's leading 16 of 20 bytes are then printed as a GUID. Nothing is cached, so
 * each call reads the files again.
 */
#include "io/os/machine_guid.h"

#include "core/collections/sha1.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

constexpr std::string_view kLabel = "zorove machine guid";
constexpr size_t kRawIdLength = 32;
constexpr size_t kHmacBlock = 64;
constexpr size_t kGuidBytes = 16;

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest Sha1Of(std::string_view first, std::string_view second)
{
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, first.data(), first.size());
    Sha1_Input(&context, second.data(), second.size());
    Sha1_Result(&context);
    Sha1Digest digest{};
    // The hash words are unpacked with their high byte first, whatever the machine's byte order: i
    // = 5 takes hash[1] >> 16, the second byte of the second word.
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = uint8_t(context.hash[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// HMAC-SHA1 with a key no longer than one block (a raw id is 32 bytes).
Sha1Digest HmacSha1(std::string_view key, std::string_view message)
{
    std::string inner(kHmacBlock, '\x36');
    std::string outer(kHmacBlock, '\x5c');
    // Pad bytes past the key's end stay as they are, which equals XOR with the zero bytes HMAC
    // fills a short key up with.
    for (size_t i = 0; i < key.size() && i < kHmacBlock; ++i) {
        inner[i] = char(inner[i] ^ key[i]);
        outer[i] = char(outer[i] ^ key[i]);
    }
    const Sha1Digest innerDigest = Sha1Of(inner, message);
    return Sha1Of(outer, std::string_view(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size()));
}

bool IsRawId(std::string_view text)
{
    // The line must be the id and nothing else: a trailing space or '\r' makes it 33 characters
    // and it is refused.
    if (text.size() != kRawIdLength) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// The first line of a small file; empty when it cannot be read.
std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (file) std::getline(file, line);
    return line;
}

}  // namespace

std::string MachineGuid_FromRawId(std::string_view rawId)
{
    // The key is the id's 32 characters as text, not the 16 bytes they spell, so a change of
    // letter case would change the identifier.
    const Sha1Digest digest = HmacSha1(rawId, kLabel);
    std::string guid;
    char hex[3];
    for (size_t i = 0; i < kGuidBytes; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) guid += '-';
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        guid += hex;
    }
    return guid;
}

bool MachineGuid_ReadFrom(const std::vector<std::string>& paths, std::string* guid)
{
    for (const std::string& path : paths) {
        const std::string raw = FirstLine(path);
        // An unreadable file gives an empty line and fails here too, so the next path gets its
        // turn.
        if (!IsRawId(raw)) continue;
        *guid = MachineGuid_FromRawId(raw);
        return true;
    }
    *guid = kMachineGuidUnsupported;
    return false;
}

bool MachineGuid_Read(std::string* guid)
{
    return MachineGuid_ReadFrom({"/etc/machine-id", "/var/lib/dbus/machine-id"}, guid);
}
