/*
 * Reads a whole CSV file through the sandbox and hands its text to the grid reader.
 */
#include "io/files/csv_file.h"

#include "core/memory/memory_manager.h"
#include "io/sandbox/sandbox_files.h"
#include "stdlib/containers/ds_grid_csv.h"

#include <string_view>

int32_t Csv_LoadToGrid(const char* name)
{
    uint64_t size = 0;
    uint8_t* bytes = File_ExistsInSaveArea(name) ? File_ReadSaveFile(name, &size)
                     : File_ExistsInBundle(name) ? File_ReadBundleFile(name, &size)
                                                 : nullptr;
    if (bytes == nullptr) return -1;
    const int32_t grid = Csv_GridFromText(std::string_view(reinterpret_cast<const char*>(bytes), size_t(size)));
    // The view above only borrows the bytes, so they are freed after the grid has been built.
    MemoryManager_Free(bytes);
    return grid;
}
