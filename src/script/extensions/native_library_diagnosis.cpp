// Why a library file cannot load: the checks run from the cheapest (does it exist) to the file's
// own header, so the first fault found is the one reported.
#include "script/extensions/native_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A file of exactly this size still counts as too small, because the test below includes the
// limit.
constexpr uint64_t SmallestLibrary = 64;
constexpr uint16_t ElfMachineX86_64 = 62;
constexpr uint32_t ElfMachineOffset = 18;

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

bool ReadAt(std::ifstream& file, uint64_t at, unsigned char* bytes, size_t count)
{
    // An earlier short read leaves the stream in a failed state, in which the seek and the read
    // would fail as well.
    file.clear();
    file.seekg(static_cast<std::streamoff>(at));
    return file.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count)).good();
}

std::string DiagnoseElf(std::ifstream& file)
{
    unsigned char machine[2];
    if (!ReadAt(file, ElfMachineOffset, machine, sizeof machine)) return "Couldn't check the ELF machine type for the file.";
    // The field is read low byte first: the bytes 3E 00 give 62, which matches, while B7 00 gives
    // 183 and is reported as a mismatch.
    const uint32_t type = machine[0] | uint32_t(machine[1]) << 8;
    if (type == ElfMachineX86_64) return "";
    return "Machine type mismatch - library is type " + std::to_string(type) + ", game is type " +
           std::to_string(ElfMachineX86_64) + " (x64/AMD64).";
}

std::string DiagnoseHeader(std::ifstream& file)
{
    unsigned char magic[4] = {};
    if (!ReadAt(file, 0, magic, 2)) return "Couldn't check the PE signature for the file.";
    // Two bytes are enough for the Windows test, so a failure here is not reported; the zeros left
    // in place match none of the four-byte signatures.
    ReadAt(file, 2, magic + 2, 2);
    if (magic[0] == 'M' && magic[1] == 'Z') return "Windows library, cannot be loaded on Linux.";
    if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') return DiagnoseElf(file);
    // The two bytes are joined low byte first, so a script starting with "#!" (23 21) is shown as
    // 0x2123.
    std::string text = "The file is not a valid library (got a signature of 0x" + Hex(magic[0] | magic[1] << 8, 4) + ").";
    // Thin Mach-O files of 32 and 64 bits differ only in the first byte as stored here; the
    // universal form keeps its magic in big-endian order.
    const bool machO = (magic[0] == 0xCE || magic[0] == 0xCF) && magic[1] == 0xFA && magic[2] == 0xED && magic[3] == 0xFE;
    const bool fat = magic[0] == 0xCA && magic[1] == 0xFE && magic[2] == 0xBA && magic[3] == 0xBE;
    if (machO || fat) text += " Looks like a Mac binary (DyLib).";
    return text;
}

}  // namespace

std::string DiagnoseLibraryFile(const std::string& path)
{
    std::error_code error;
    // The error_code forms report a failure by value, so an unreadable path ends in a message and
    // not in an exception.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "File doesn't exist.";
    if (std::filesystem::is_directory(status)) return "Path points to a directory, not a file.";
    std::ifstream file(path, std::ios::binary);
    if (!file) return "Couldn't open the file for inspection.";
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return "Couldn't open the file for inspection.";
    if (size == 0) return "The file is empty.";
    if (size <= SmallestLibrary) return "The file is too small to be a valid DLL.";
    return DiagnoseHeader(file);
}
