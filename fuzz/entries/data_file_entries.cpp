#include "fuzz/entries/reader_entries.h"

#include "datafile/validator.h"
#include "datafile/writer.h"
#include "fuzz/entries/chunk_hosts.h"

#include "script/code/game_link.h"
#include "core/collections/little_endian.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "script/code/script.h"
#include "script/instances/object_table.h"
#include "core/memory/memory_manager.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "gfx/textures/texture_table.h"
#include "platform/system/clock.h"
#include "sequences/timelines/timeline_chunk.h"
#include "sequences/timelines/timeline_table.h"
#include "sequences/curves/acrv_chunk.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_manager.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/tags/tag_manager.h"
#include "shell/startup/options.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What a load leaves behind, put back to its start-up values; the runner itself never loads twice.
// The builtin table stays, as it does for a second game loaded in one process: every game's is the
// same, and filling it again was most of an input's allocations.
void ForgetLoadedGame()
{
    TimeLine_FreeAll();
    GameData_Free();
    Script_Init();  // else the table lives until the next load, which frees it
    GR_Texture_FreeAll();
    Object_FreeAll();
    Options = RunnerOptions{};
    Orientation = OrientationSettings{};
    SleepMargin.store(10);
    CurrentGameLink = nullptr;
    GlobalObject_Release();
    // The released global struct and what it holds go only when the collector runs.
    FuzzHost_CollectAll();
    // Every input starts from the same curve slots and track ids.
    Sequence_ForgetPendingFunctions();
    CSequenceManager::Clear();
    CAnimCurveManager::FreeAll();
    TrackTable_Reset();
    PendingRoomCode = -1;
    VarName_InitTables(0, 0);
    VarName_InitOldTable(0);
    Startup = StartupSettings{};
    Startup.headless = true;
    Startup.showErrorMessageBoxes = false;
}

// The image in a memory-manager block, as the runner reads the file, through both passes; true
// when the game loaded.
bool LoadImageKept(const uint8_t* bytes, size_t size)
{
    ForgetLoadedGame();
    uint8_t* image = static_cast<uint8_t*>(MemoryManager_AllocNoClear(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(image, bytes, size);
    // A script error raised while loading (a description that is no JSON) ends the runner's
    // start-up through its uncaught-exception report; here it ends the input.
    const ScriptStateAtTry state;
    try {
        if (GameData_LoadHeader(image, uint32_t(size))) return LoadGameData();
    } catch (KWVSLException& exception) {
        state.Restore();
        RValueFree(&exception.value);
    }
    return false;
}

void LoadImage(const uint8_t* bytes, size_t size)
{
    LoadImageKept(bytes, size);
    ForgetLoadedGame();
}

// The file the chunk `tag` goes into: the minimal game, or the rich host's file up to that chunk.
const std::vector<uint8_t>& HostImage(const char* tag)
{
    static const std::vector<uint8_t> minimal = datafile::WriteDataFile(datafile::MinimalGame());
    static std::map<std::string, std::vector<uint8_t>> hosts;
    if (!ChunkHost_IsRichGame(tag)) return minimal;
    auto [host, added] = hosts.try_emplace(tag);
    if (added) {
        host->second = datafile::WriteDataFileWithChunkLast(ChunkHost_RichGame(), tag);
        host->second.resize(datafile::FindChunk(host->second, tag)->header);
    }
    return host->second;
}

// The host with the body of chunk `tag` replaced by `body` (or the chunk added at the end).
std::vector<uint8_t> WithChunk(const char* tag, std::span<const uint8_t> body)
{
    const std::vector<uint8_t>& base = HostImage(tag);
    std::vector<uint8_t> image(base.begin(), base.begin() + 8);
    bool placed = false;
    auto append = [&](const uint8_t* chunkTag, const uint8_t* data, size_t length) {
        image.insert(image.end(), chunkTag, chunkTag + 4);
        uint8_t word[4];
        LittleEndian_Write(word, uint32_t(length));
        image.insert(image.end(), word, word + 4);
        image.insert(image.end(), data, data + length);
    };
    const uint8_t* wanted = reinterpret_cast<const uint8_t*>(tag);
    for (size_t at = 8; at + 8 <= base.size();) {
        const uint32_t length = LittleEndian_Read<uint32_t>(base.data() + at + 4);
        if (std::memcmp(base.data() + at, tag, 4) == 0) {
            append(wanted, body.data(), body.size());
            placed = true;
        } else {
            append(base.data() + at, base.data() + at + 8, length);
        }
        at += 8 + size_t(length);
    }
    if (!placed) append(wanted, body.data(), body.size());
    LittleEndian_Write(image.data() + 4, uint32_t(image.size() - 8));
    return image;
}

}  // namespace

void FuzzRead_DataFile(std::span<const uint8_t> bytes) { LoadImage(bytes.data(), bytes.size()); }

bool FuzzHost_LoadGame(std::span<const uint8_t> image) { return LoadImageKept(image.data(), image.size()); }

void FuzzHost_EnterFirstRoom()
{
    auto* room = new CRoom();
    room->CopyFrom(Room_GetByIndex(0), false, true);
    Room_SetRuntime(0, room);
    CurrentRoom = room;
    CurrentRoomIndex = 0;
    room->StartLayers();
}

void FuzzHost_ForgetGame() { ForgetLoadedGame(); }

void FuzzHost_CollectAll()
{
    const bool headless = Startup.headless;
    Startup.headless = false;
    GC_CollectAll();
    Startup.headless = headless;
}

void FuzzRead_Chunk(const char* tag, std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> image = WithChunk(tag, bytes);
    LoadImage(image.data(), image.size());
}

void FuzzRead_TimelineChunk(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> image = WithChunk("TMLN", bytes);
    for (const DataChunk& chunk : GameData_WalkChunks(image.data(), uint32_t(image.size()))) {
        if (chunk.tag != ChunkTag("TMLN")) continue;
        DataImageReader reader(image.data(), uint32_t(image.size()), chunk);
        TimeLine_Init();
        try {
            TimeLine_LoadChunk(reader);
        } catch (const DataFileError&) {
        }
        TimeLine_FreeAll();
    }
}

// The sequences after the curves, as the loader reads them; the tables are emptied after each run
// and the track ids start again from 0.
void FuzzRead_SequenceChunk(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> image = WithChunk("SEQN", bytes);
    const uint32_t size = uint32_t(image.size());
    DataChunk chunk{ChunkTag("SEQN"), size - uint32_t(bytes.size()) - 8, size - uint32_t(bytes.size()),
        uint32_t(bytes.size())};
    DataImageReader reader(image.data(), size, chunk);
    try {
        Sequence_LoadChunk(reader);
    } catch (const DataFileError&) {
    }
    Sequence_ForgetPendingFunctions();
    CSequenceManager::Clear();
    CAnimCurveManager::FreeAll();
    FuzzHost_CollectAll();
    TrackTable_Reset();
}

// The tags straight through their reader: the chunk's texts are offsets into the image, which the
// minimal game before it supplies; the maps are emptied after each run.
void FuzzRead_TagsChunk(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> image = WithChunk("TAGS", bytes);
    const uint32_t size = uint32_t(image.size());
    DataChunk chunk{ChunkTag("TAGS"), size - uint32_t(bytes.size()) - 8, size - uint32_t(bytes.size()),
        uint32_t(bytes.size())};
    DataImageReader reader(image.data(), size, chunk);
    TagManager_Reset();
    try {
        Tags_LoadChunk(reader);
    } catch (const DataFileError&) {
    }
    TagManager_Reset();
}

void FuzzRead_AnimationCurves(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> image = WithChunk("ACRV", bytes);
    const uint32_t size = uint32_t(image.size());
    DataChunk chunk{ChunkTag("ACRV"), size - uint32_t(bytes.size()) - 8, size - uint32_t(bytes.size()),
        uint32_t(bytes.size())};
    DataImageReader reader(image.data(), size, chunk);
    try {
        ACRV_Load(reader);
    } catch (const DataFileError&) {
    }
    CAnimCurveManager::FreeAll();
    FuzzHost_CollectAll();
}

