// Request header lines from scripts and extensions. libcurl sends a line as it is given, so a CR
// or LF in it would smuggle in headers of the caller's choosing: such entries are refused here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// False for an empty key, a key holding CR, LF, NUL, ':' or white space, or a value holding CR,
// LF or NUL.
bool HttpHeader_Acceptable(std::string_view key, std::string_view value);
// A block of "Key: Value" lines separated by CR LF into its acceptable lines; each refused one is
// named on the debug console after the caller's name.
std::vector<std::string> HttpHeader_LinesFromText(std::string_view text, const char* caller);
