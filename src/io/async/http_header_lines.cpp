/*
 * Decides whether a header's key and value can stand on one line, and cuts a block of text into
 * the lines that pass that same test.
 */
#include "io/async/http_header_lines.h"

#include "core/consoles/console.h"

#include <algorithm>

bool HttpHeader_Acceptable(std::string_view key, std::string_view value)
{
    // A colon is refused because the first one on a line ends the key: "a:b" would arrive as key
    // "a".
    const auto badInKey = [](char c) { return c == '\r' || c == '\n' || c == '\0' || c == ':' || c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    // Colons and spaces are fine in a value, and an empty value passes too.
    const auto badInValue = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    return !key.empty() && std::none_of(key.begin(), key.end(), badInKey) &&
           std::none_of(value.begin(), value.end(), badInValue);
}

std::vector<std::string> HttpHeader_LinesFromText(std::string_view text, const char* caller)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        // Only one break character is removed, so CR LF leaves an empty line that is skipped
        // below. The min covers a last line without a break.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        // Without a colon the whole line stands in as the key, so the console message can name it.
        const std::string_view key = line.substr(0, std::min(colon, line.size()));
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (colon == std::string_view::npos || !HttpHeader_Acceptable(key, value)) {
            DebugConsolePrintf("%s: header %.*s refused\n", caller, int(key.size()), key.data());
            continue;
        }
        lines.emplace_back(line);
    }
    return lines;
}
