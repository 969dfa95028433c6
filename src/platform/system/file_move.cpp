/*
 * Leaves the existence check and the rename to one kernel call.
 */
#include "platform/system/file_move.h"

#include <cstdio>
#include <fcntl.h>

bool MoveFileNoReplace(const char* from, const char* to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}
