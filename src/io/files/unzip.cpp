#include "io/files/unzip.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "io/sandbox/sandbox_files.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t EntryLimit = 256ull << 20;
constexpr uint64_t ArchiveLimit = 1ull << 30;

// Archives written by Windows tools separate folders with '\\': the name is read with '/' in its
// place before the refusals apply.
std::string EntryName(const char* raw)
{
    std::string name(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool SafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The entry's bytes, or false when it cannot be read whole. The buffer grows with the bytes that
// actually come out, so an entry that only claims a large size costs no more than it holds.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<char>& bytes)
{
    constexpr uint64_t Piece = 64 << 10;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return false;
    bytes.clear();
    while (bytes.size() < size) {
        const size_t at = bytes.size();
        bytes.resize(at + std::min(Piece, size - at));
        const zip_int64_t read = zip_fread(entry, bytes.data() + at, bytes.size() - at);
        bytes.resize(at + size_t(std::max<zip_int64_t>(read, 0)));
        if (read <= 0) break;
    }
    zip_fclose(entry);
    if (bytes.size() < size) DebugConsolePrintf("read underflow detected\n");
    return bytes.size() == size;
}

void NameSlot(char* namesOut, int32_t slot, int32_t nameStride, const std::string& name)
{
    char* out = namesOut + int64_t(slot) * nameStride;
    const size_t length = std::min(name.size(), size_t(nameStride - 1));
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

}  // namespace

int32_t Unzip_FromMemory(const uint8_t* archiveBytes, uint64_t archiveSize, const char* archiveName, const char* destFolder,
                         int32_t maxNames, int32_t nameStride, char* namesOut)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        archiveBytes != nullptr ? zip_source_buffer_create(archiveBytes, archiveSize, 0, &error) : nullptr;
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        DebugConsolePrintf("Unable to open %s for decompression\n", archiveName);
        return 0;
    }
    int32_t count = 0;
    uint64_t total = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    std::vector<char> bytes;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), 0);
        const std::string name = raw != nullptr ? EntryName(raw) : std::string();
        zip_stat_t stat;
        if (raw == nullptr || !SafeName(name) || zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || stat.size > EntryLimit || total + stat.size > ArchiveLimit)
            continue;
        const std::string path = std::string(destFolder) + "/" + name;
        const bool folder = path.back() == '/';
        if (stat.size > 0 && !folder) {
            if (!ReadEntry(archive, zip_uint64_t(i), stat.size, bytes)) continue;
            total += stat.size;
            if (!File_WriteSaveFile(path.c_str(), bytes.data(), int64_t(stat.size)))
                DebugConsolePrintf("UNZIP: Failed to write compressed file entry :o\n");
        }
        if (count < maxNames && namesOut != nullptr && nameStride > 0) NameSlot(namesOut, count, nameStride, path);
        ++count;
    }
    zip_close(archive);
    return count;
}

int32_t Command_Unzip(const char* archiveName, const char* destFolder, int32_t maxNames, int32_t nameStride,
                      char* namesOut)
{
    if (archiveName == nullptr || destFolder == nullptr) return 0;
    uint64_t size = 0;
    uint8_t* bytes = File_ExistsInSaveArea(archiveName) ? File_ReadSaveFile(archiveName, &size)
                     : File_ExistsInBundle(archiveName) ? File_ReadBundleFile(archiveName, &size)
                                                        : nullptr;
    const int32_t count = Unzip_FromMemory(bytes, size, archiveName, destFolder, maxNames, nameStride, namesOut);
    MemoryManager_Free(bytes);
    return count;
}
