// The table of every libcurl function the HTTP layer calls, filled by the loader
// (curl_library.h). libcurl's headers still give the types and constants; a function of theirs is
// only ever called through this table, so no program links libcurl itself.
#pragma once

#include <curl/curl.h>

#define CURL_FUNCTIONS(X)  \
    X(curl_global_init)    \
    X(curl_global_cleanup) \
    X(curl_easy_init)      \
    X(curl_easy_setopt)    \
    X(curl_easy_perform)   \
    X(curl_easy_getinfo)   \
    X(curl_easy_strerror)  \
    X(curl_easy_cleanup)   \
    X(curl_slist_append)   \
    X(curl_slist_free_all)

struct CurlFunctions {
#define CURL_FUNCTION_POINTER(function) decltype(&::function) function = nullptr;
    CURL_FUNCTIONS(CURL_FUNCTION_POINTER)
#undef CURL_FUNCTION_POINTER
};
