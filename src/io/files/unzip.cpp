/*
 * Unpacks an archive held in memory into the save area through libzip. Command_Unzip reads the
 * archive file; Unzip_FromMemory opens it, passes over entries whose name or size it refuses,
 * reads each remaining file whole, writes it under the destination folder and collects the paths
 * for the caller. libzip works directly on the caller's bytes, so they must stay in place until
 * the archive is closed.
 */
#include "io/files/unzip.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "io/files/libzip_functions.h"
#include "io/files/libzip_library.h"
#include "io/sandbox/sandbox_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Unpacked sizes: 256 MiB for one entry and 1 GiB for all entries read from one archive. A size
// equal to the limit still passes.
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

// Refuses an empty name, a leading '/', a 0 byte and any part that is exactly "..": "a/../b" is
// refused, "a..b/c" is not.
bool SafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        // When no further '/' follows, find gives npos and the minimum gives the name's end; start
        // then becomes size + 1 and the loop ends.
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The entry's bytes, or false when it cannot be read whole. The buffer grows with the bytes that
// actually come out, so an entry that only claims a large size costs no more than it holds.
bool ReadEntry(const LibzipFunctions& libzip, zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<char>& bytes)
{
    constexpr uint64_t Piece = 64 << 10;
    zip_file_t* entry = libzip.zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return false;
    bytes.clear();
    while (bytes.size() < size) {
        const size_t at = bytes.size();
        bytes.resize(at + std::min(Piece, size - at));
        const zip_int64_t read = libzip.zip_fread(entry, bytes.data() + at, bytes.size() - at);
        // Cut back to what was really read; a result of 0 (early end) or below (error) adds
        // nothing and ends the loop.
        bytes.resize(at + size_t(std::max<zip_int64_t>(read, 0)));
        if (read <= 0) break;
    }
    libzip.zip_fclose(entry);
    if (bytes.size() < size) DebugConsolePrintf("read underflow detected\n");
    return bytes.size() == size;
}

// The archive over the caller's bytes; null when they are not one.
zip_t* OpenArchive(const LibzipFunctions& libzip, const uint8_t* bytes, uint64_t size)
{
    zip_error_t error;
    libzip.zip_error_init(&error);
    zip_source_t* source = libzip.zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* archive = source != nullptr ? libzip.zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    libzip.zip_error_fini(&error);
    // An opened archive owns its source, and zip_close releases it; only after a failed open must
    // the source be freed here.
    if (archive == nullptr && source != nullptr) libzip.zip_source_free(source);
    return archive;
}

void NameSlot(char* namesOut, int32_t slot, int32_t nameStride, const std::string& name)
{
    // Slots lie nameStride bytes apart: with 16, slot 2 starts at byte 32 and holds up to 15 bytes
    // and the ending 0.
    char* out = namesOut + int64_t(slot) * nameStride;
    const size_t length = std::min(name.size(), size_t(nameStride - 1));
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

}  // namespace

int32_t Unzip_FromMemory(const uint8_t* archiveBytes, uint64_t archiveSize, const char* archiveName, const char* destFolder,
                         int32_t maxNames, int32_t nameStride, char* namesOut)
{
    // A library that cannot be loaded has said why on the platform log.
    const LibzipFunctions* loaded = archiveBytes != nullptr ? LibzipLibrary_Load() : nullptr;
    zip_t* archive = loaded != nullptr ? OpenArchive(*loaded, archiveBytes, archiveSize) : nullptr;
    if (archive == nullptr) {
        DebugConsolePrintf("Unable to open %s for decompression\n", archiveName);
        return 0;
    }
    const LibzipFunctions& libzip = *loaded;
    int32_t count = 0;
    uint64_t total = 0;
    const zip_int64_t entries = libzip.zip_get_num_entries(archive, 0);
    std::vector<char> bytes;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* raw = libzip.zip_get_name(archive, zip_uint64_t(i), 0);
        const std::string name = raw != nullptr ? EntryName(raw) : std::string();
        zip_stat_t stat;
        // The tests depend on their order: stat is read only after zip_stat_index has filled it,
        // and the entry limit comes before the sum, which therefore cannot overflow.
        if (raw == nullptr || !SafeName(name) || libzip.zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || stat.size > EntryLimit || total + stat.size > ArchiveLimit)
            continue;
        const std::string path = std::string(destFolder) + "/" + name;
        const bool folder = path.back() == '/';
        if (stat.size > 0 && !folder) {
            if (!ReadEntry(libzip, archive, zip_uint64_t(i), stat.size, bytes)) continue;
            total += stat.size;
            if (!File_WriteSaveFile(path.c_str(), bytes.data(), int64_t(stat.size)))
                DebugConsolePrintf("UNZIP: Failed to write compressed file entry :o\n");
        }
        // Counting goes on when the name slots are full: 5 accepted entries with maxNames 3 fill 3
        // slots and return 5.
        if (count < maxNames && namesOut != nullptr && nameStride > 0) NameSlot(namesOut, count, nameStride, path);
        ++count;
    }
    libzip.zip_close(archive);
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
