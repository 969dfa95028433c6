// The scripts' HTTP requests: http_post_string, http_get, http_get_file, http_request and the
// inert cross-origin pair. Each request returns its id, or -1 when refused; its result arrives as
// async event 62 in a later frame. Registered by the file module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void HttpBuiltins_Register();

// The header lines of a script's ds_map (the map's order) and the body limit its Content-Length
// entry sets (the smaller of it and `limit`, or it when `limit` is below 0). Entries a server
// could be tricked by are refused with a console line; Content-Length is never sent as a line.
std::vector<std::string> HttpHeadersFromDsMap(int32_t map, int64_t* limit);
