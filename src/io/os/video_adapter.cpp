/*
 * Reads a graphics adapter's ids from one-line files in a sysfs folder. Each file is read and
 * parsed by itself, so one that is missing or malformed gives 0 without affecting the others.
 */
#include "io/os/video_adapter.h"

#include <fstream>

namespace {

constexpr size_t kMostDigits = 8;

uint32_t ReadId(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    // getline drops the line break, which the parser would refuse as a non-digit.
    if (file) std::getline(file, line);
    return VideoAdapter_ParseId(line);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t VideoAdapter_ParseId(const std::string& text)
{
    // Asks for one to eight digits after the prefix; eight fill 32 bits exactly, so the sum below
    // cannot overflow.
    if (text.size() < 3 || text.size() > 2 + kMostDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    uint32_t id = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return 0;
        // "0x10de" runs through 1, 16, 269 and 4318.
        id = id * 16 + uint32_t(digit);
    }
    return id;
}

VideoAdapterIds VideoAdapter_ReadIds(const std::string& folder)
{
    // The order must follow the fields of VideoAdapterIds, as they are filled by position.
    return {ReadId(folder + "/vendor"), ReadId(folder + "/device"), ReadId(folder + "/subsystem_device"),
            ReadId(folder + "/revision")};
}
