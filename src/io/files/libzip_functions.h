// The table of every libzip function the unzipper calls, filled by the loader (libzip_library.h).
// libzip's header still gives the types and constants; a function of its is only ever called
// through this table, so no program links libzip itself.
#pragma once

#include <zip.h>

#define LIBZIP_FUNCTIONS(X)       \
    X(zip_error_init)             \
    X(zip_error_fini)             \
    X(zip_source_buffer_create)   \
    X(zip_source_free)            \
    X(zip_open_from_source)       \
    X(zip_get_num_entries)        \
    X(zip_get_name)               \
    X(zip_stat_index)             \
    X(zip_fopen_index)            \
    X(zip_fread)                  \
    X(zip_fclose)                 \
    X(zip_close)

struct LibzipFunctions {
#define LIBZIP_FUNCTION_POINTER(function) decltype(&::function) function = nullptr;
    LIBZIP_FUNCTIONS(LIBZIP_FUNCTION_POINTER)
#undef LIBZIP_FUNCTION_POINTER
};
