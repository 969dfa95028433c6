/*
 * Writes one block of bytes to a file under SaveAreaPath.
 */
#include "io/files/save_file.h"

#include "io/files/file_open.h"

#include <filesystem>

std::string SaveAreaPath = ".";

bool File_WriteSaveFile(const char* name, const void* data, uint64_t size)
{
    const std::filesystem::path path = std::filesystem::path(SaveAreaPath) / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::FILE* file = FOpenUTF8(path.string().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that the file is closed after a short write too; its own failure also
    // gives false.
    return std::fclose(file) == 0 && written;
}
