#include "fuzz/entries/reader_entries.h"
#include "fuzz/entries/recording_device.h"

#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer.h"
#include "draw/text/font_table.h"
#include "draw/text/font_texture_page.h"
#include "draw/text/freetype_font.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/d3d_texture.h"
#include "core/streams/buffer_table.h"
#include "io/async/http_results.h"
#include "io/async/http_threads.h"
#include "io/buffers/buffer_files.h"
#include "io/files/load_save_file.h"
#include "io/files/unzip.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/http/http_transfer.h"
#include "shell/input/high_score.h"
#include "stdlib/containers/ds_map.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "fuzz.bin";
constexpr const char* kProject = "Fuzz";

// A fresh folder "zorove-fuzz-XXXXXX" in `parent`, empty when it cannot be made.
fs::path MadeFolderIn(const fs::path& parent)
{
    std::string pattern = (parent / "zorove-fuzz-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

// One folder per process, holding the user's data folder and the game's folder; the readers find
// the fuzzed file in the game's folder, as a file shipped with the game. It lies in memory where
// the system offers a folder there: each input makes and removes its folders and file, and on a
// disk mounted with online discard each removal waits for the device, some milliseconds an input,
// which was most of a target's time.
const fs::path& ScratchRoot()
{
    static const fs::path root = [] {
        fs::path made = MadeFolderIn("/dev/shm");
        if (made.empty()) made = MadeFolderIn(fs::temp_directory_path());
        return made.empty() ? fs::temp_directory_path() / "zorove-fuzz" : made;
    }();
    // Registered once the path exists, so the removal runs before the path is destroyed.
    [[maybe_unused]] static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(ScratchRoot(), ignored);
    }) == 0;
    return root;
}

enum class Folder { Game, SaveArea };

// Points the file sandbox at the scratch folders, and puts the sandbox, the environment and the
// scratch folders back when it goes.
class ScratchSandbox {
public:
    ScratchSandbox()
    {
        if (const char* data = std::getenv("XDG_DATA_HOME")) savedXdg = data;
        savedDataFile = Startup.gameDataFilePath;
        savedProject = LoadedGameHeader.projectName;
        const fs::path& root = ScratchRoot();
        fs::create_directories(SaveArea());
        fs::create_directories(root / "game");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        Startup.gameDataFilePath = (root / "game" / "data.win").string();
        LoadedGameHeader.projectName = kProject;
        SaveFolder_Reset();
        FileWhitelist_ClearAll();
    }

    ~ScratchSandbox()
    {
        std::error_code ignored;
        fs::remove_all(ScratchRoot() / "data", ignored);
        fs::remove_all(ScratchRoot() / "game", ignored);
        FileWhitelist_ClearAll();
        SaveFolder_Reset();
        LoadedGameHeader.projectName = savedProject;
        Startup.gameDataFilePath = savedDataFile;
        if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

    ScratchSandbox(const ScratchSandbox&) = delete;
    ScratchSandbox& operator=(const ScratchSandbox&) = delete;

    static fs::path SaveArea() { return ScratchRoot() / "data" / kProject; }

private:
    std::optional<std::string> savedXdg;
    std::optional<std::string> savedDataFile;
    const char* savedProject = "";
};

// The scratch sandbox with the bytes as a file in the game's folder or the save area, for one input.
class ScratchFile {
public:
    ScratchFile(std::span<const uint8_t> bytes, const char* name = kFileName, Folder folder = Folder::Game)
    {
        std::ofstream((folder == Folder::Game ? ScratchRoot() / "game" : ScratchSandbox::SaveArea()) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static fs::path Path() { return ScratchRoot() / "game" / kFileName; }

private:
    ScratchSandbox sandbox;
};

int16_t Short(std::span<const uint8_t> bytes, size_t at) { return int16_t(bytes[at] | bytes[at + 1] << 8); }

}  // namespace

// A header of eight bytes: the buffer's kind and size, then the source offset, count and
// destination offset as the script passes them; the file is the rest.
void FuzzRead_BufferFile(std::span<const uint8_t> bytes)
{
    constexpr size_t kHeader = 8;
    if (bytes.size() < kHeader) return;
    const ScratchFile file(bytes.subspan(kHeader));
    Buffer_Standard buffer(bytes[1], bytes[0] % (BufferKind_Wrap + 1), 1);
    Buffer_LoadFromFile(&buffer, kFileName, Short(bytes, 2), Short(bytes, 4), Short(bytes, 6));
}

// The first byte picks the mode (text, append) and the second the reads, two bits each, cycled
// until the stream ends or the reads run out; the file is the rest.
void FuzzRead_FileStream(std::span<const uint8_t> bytes)
{
    constexpr size_t kHeader = 2;
    if (bytes.size() < kHeader) return;
    const ScratchFile file(bytes.subspan(kHeader));
    const char* modes[] = {"rb", "rt", "a+b", "a+t"};
    LoadSaveFile* stream = LoadSave_fopen(kFileName, modes[bytes[0] % 4]);
    if (stream == nullptr) return;
    const int reads = 4 * int(bytes.size()) + 16;
    for (int i = 0; i < reads && !LoadSave_feof(stream); ++i) {
        const int op = (bytes[1] >> (2 * (i % 4))) & 3;
        double real = 0;
        char block[15];
        if (op == 0) LoadSave_fgetc(stream);
        if (op == 1 && LoadSave_ReadReal(stream, &real) == 0) LoadSave_fgetc(stream);
        if (op == 2) LoadSave_fread(block, 3, 5, stream);
        if (op == 3 && !LoadSave_AtLineEnd(stream)) LoadSave_fseek(stream, int8_t(bytes[0]) / 4, (i / 4) % 3);
        if (op == 3 && (i & 4) != 0) LoadSave_ReadLine(stream);
        if (op == 2 && (i & 4) != 0 && LoadSave_ReadToLineEnd(stream).empty()) LoadSave_fgetc(stream);
        LoadSave_ftell(stream);
    }
    LoadSave_fclose(stream);
}

void FuzzRead_ZipArchive(std::span<const uint8_t> bytes)
{
    const ScratchFile file(bytes);
    char names[4][64];
    Command_Unzip(kFileName, "out", 4, 64, &names[0][0]);
}

// A reply as libcurl hands it over: the header block up to the first empty line, line by line,
// then the body, which each completion turns into its map.
namespace {

// The http_reply target's file completion writes into the save area; the scratch sandbox is made
// once and kept while inputs come to the target, so an input costs the readers, not folders.
std::optional<ScratchSandbox> KeptHttpSandbox;

}  // namespace

void FuzzKept_HttpReply() { KeptHttpSandbox.reset(); }

void FuzzRead_HttpReply(std::span<const uint8_t> bytes)
{
    if (!KeptHttpSandbox) KeptHttpSandbox.emplace();
    const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t bodyAt = input.size();
    size_t headerEnd = input.find("\r\n\r\n");
    if (headerEnd != std::string_view::npos) bodyAt = headerEnd + 4;
    else if ((headerEnd = input.find("\n\n")) != std::string_view::npos) bodyAt = headerEnd + 2;
    HttpHeaderCollector collector;
    for (std::string_view block = input.substr(0, std::min(bodyAt, input.size())); !block.empty();) {
        const size_t end = std::min(block.find('\n'), block.size() - 1);
        collector.Line(block.substr(0, end + 1));
        block.remove_prefix(end + 1);
    }
    const std::string_view body = input.substr(std::min(bodyAt, input.size()));
    HttpFileTarget fileTarget{"reply/body.bin", ""};
    const int32_t buffer = Buffer_Create(1, BufferKind_Grow, 1);
    HttpBufferTarget bufferTarget{buffer, Buffer_Get(buffer) != nullptr ? Buffer_Get(buffer)->serial : 0};
    for (int completion = 0; completion < 3; ++completion) {
        auto* record = new HTTP_REQ_CONTEXT("http://127.0.0.1/", nullptr, nullptr, nullptr, true);
        HttpHeaders_FillMap(record->headerMap, collector.Headers());
        if (!body.empty()) {
            record->data = static_cast<uint8_t*>(MemoryManager_AllocNoClear(body.size()));
            std::memcpy(record->data, body.data(), body.size());
        }
        record->dataLength = int32_t(body.size());
        record->complete = (bytes.empty() ? 0 : bytes[0] & 1) == 0;
        int32_t map = -1;
        if (completion == 0) HttpResultToText(record, nullptr, &map);
        if (completion == 1) HttpResultToFile(record, &fileTarget, &map);
        if (completion == 2) HttpResultToBuffer(record, &bufferTarget, &map);
        DsMap_Destroy(map);
        HttpRequest_Remove(record);
    }
    Buffer_Free(buffer);
}

void FuzzRead_HighScoreFile(std::span<const uint8_t> bytes)
{
    const ScratchFile file(bytes, "hiscore.dat", Folder::SaveArea);
    HighScore_Init();
    HighScore_Load();
    HighScore_Init();
}

// The first byte: the size in points (its low six bits plus two) and, in its top bit, distance
// fields; the font file is the rest, found in the game's folder. Every glyph of the font's range
// is rendered into the glyph cache, whose page is kept small so that cells get reused.
void FuzzRead_FontFile(std::span<const uint8_t> bytes)
{
    constexpr int32_t kPageSize = 128;
    if (bytes.empty()) return;
    const ScratchFile file(bytes.subspan(1), "fuzz.ttf");
    const RecordingDevice device;
    const int32_t savedPageSize = FontTexturePageSize;
    FontTexturePageSize = kPageSize;
    if (CFontVL* font = Font_Get(Font_AddFromFile("fuzz.ttf", float(2 + (bytes[0] & 63)), false, false, 32, 127))) {
        font->EnableSdf((bytes[0] & 0x80) != 0);
        ++DebugOverlayFrame;
        for (uint32_t character = font->firstChar; int64_t(character) <= font->lastChar; ++character) font->GetGlyph(character);
    }
    Font_Shutdown();
    FontTexturePageSize = savedPageSize;
}
