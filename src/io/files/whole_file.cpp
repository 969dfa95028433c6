#include "io/files/whole_file.h"

#include "core/memory/memory_manager.h"
#include "io/files/file_open.h"

#include <cstdio>

namespace {

struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

// The size by seeking to the end, or -1.
int64_t MeasuredSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

uint8_t* File_ReadWhole(const char* path, uint64_t maxBytes, uint64_t* size)
{
    *size = 0;
    std::FILE* file = FOpenUTF8(path, "rb");
    if (file == nullptr) return nullptr;
    const FileCloser closer{file};
    const int64_t measured = MeasuredSize(file);
    if (measured < 0 || uint64_t(measured) > maxBytes) return nullptr;
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(uint64_t(measured) + 1, false));
    if (bytes == nullptr) return nullptr;
    if (std::fread(bytes, 1, size_t(measured), file) != size_t(measured)) {
        MemoryManager_Free(bytes);
        return nullptr;
    }
    bytes[measured] = 0;
    *size = uint64_t(measured);
    return bytes;
}
