/*
 * Maps target names to the functions that fuzz one reader each, through a single constant table. A
 * run looks its name up there, lets go of what another target kept, and passes the bytes on as a
 * span. One pointer shared by the functions here records which table row may have set-up in place,
 * so at most one target's set-up is held at a time. The same release serves a change of target, a
 * caller's request and the end of the process.
 */
#include "fuzz_entries.h"

#include "fuzz/entries/reader_entries.h"

#include <cstdlib>
#include <span>
#include <string_view>

namespace {

// One row of the table. A row that gives two values leaves the release function null through its
// default.
struct FuzzTarget {
    std::string_view name;
    void (*run)(std::span<const uint8_t> bytes);
    // Lets go of the set-up the target keeps between its inputs; null when it keeps none.
    void (*letGo)() = nullptr;
};

// The chunks the loader reads itself; each is fuzzed inside an otherwise valid data file.
template <char A, char B, char C, char D>
void ChunkTarget(std::span<const uint8_t> bytes)
{
    // The tag is a template argument, so each chunk gets a plain function that fits the table's
    // one-argument pointer. The closing zero makes it a C string: 'G', 'E', 'N', '8' becomes
    // "GEN8".
    static constexpr char tag[5] = {A, B, C, D, 0};
    FuzzRead_Chunk(tag, bytes);
}

// Rows are told apart by address, so the table has to outlive the pointer to the row being kept.
// Names should stay unique, since the lookup stops at the first match.
constexpr FuzzTarget kTargets[] = {
    {"data_file", FuzzRead_DataFile},
    {"chunk_GEN8", ChunkTarget<'G', 'E', 'N', '8'>},
    {"chunk_OPTN", ChunkTarget<'O', 'P', 'T', 'N'>},
    {"chunk_LANG", ChunkTarget<'L', 'A', 'N', 'G'>},
    {"chunk_EXTN", ChunkTarget<'E', 'X', 'T', 'N'>},
    {"chunk_STRG", ChunkTarget<'S', 'T', 'R', 'G'>},
    {"chunk_VARI", ChunkTarget<'V', 'A', 'R', 'I'>},
    {"chunk_FUNC", ChunkTarget<'F', 'U', 'N', 'C'>},
    {"chunk_CODE", ChunkTarget<'C', 'O', 'D', 'E'>},
    {"chunk_GLOB", ChunkTarget<'G', 'L', 'O', 'B'>},
    {"chunk_SCPT", ChunkTarget<'S', 'C', 'P', 'T'>},
    {"chunk_SPRT", ChunkTarget<'S', 'P', 'R', 'T'>},
    {"chunk_BGND", ChunkTarget<'B', 'G', 'N', 'D'>},
    {"chunk_SHDR", ChunkTarget<'S', 'H', 'D', 'R'>},
    {"chunk_FEDS", ChunkTarget<'F', 'E', 'D', 'S'>},
    {"chunk_OBJT", ChunkTarget<'O', 'B', 'J', 'T'>},
    {"chunk_ROOM", ChunkTarget<'R', 'O', 'O', 'M'>},
    {"chunk_TPAG", ChunkTarget<'T', 'P', 'A', 'G'>},
    {"chunk_TXTR", ChunkTarget<'T', 'X', 'T', 'R'>},
    {"chunk_FEAT", ChunkTarget<'F', 'E', 'A', 'T'>},
    {"chunk_VLEN", ChunkTarget<'V', 'L', 'E', 'N'>},
    {"chunk_EMBI", ChunkTarget<'E', 'M', 'B', 'I'>},
    {"chunk_AGRP", ChunkTarget<'A', 'G', 'R', 'P'>},
    {"chunk_SOND", ChunkTarget<'S', 'O', 'N', 'D'>},
    {"chunk_AUDO", ChunkTarget<'A', 'U', 'D', 'O'>},
    {"chunk_FONT", ChunkTarget<'F', 'O', 'N', 'T'>},
    {"chunk_PATH", ChunkTarget<'P', 'A', 'T', 'H'>},
    {"chunk_TGIN", ChunkTarget<'T', 'G', 'I', 'N'>},
    {"chunk_TMLN", FuzzRead_TimelineChunk},
    {"chunk_TAGS", FuzzRead_TagsChunk},
    {"chunk_ACRV", FuzzRead_AnimationCurves},
    {"chunk_SEQN", FuzzRead_SequenceChunk},
    {"image_png", FuzzRead_PngImage},
    {"image_fioq", FuzzRead_FioqImage},
    {"image_jpeg", FuzzRead_JpegImage},
    {"image_gif", FuzzRead_GifImage},
    {"options_ini", FuzzRead_OptionsIni},
    {"ini_text", FuzzRead_IniText},
    {"json_text", FuzzRead_JsonText},
    {"device_bound_map", FuzzRead_DeviceBoundMap},
    {"command_line", FuzzRead_CommandLine},
    {"input_recording", FuzzRead_InputRecording},
    {"memory_stream", FuzzRead_MemoryStream},
    {"value_stream", FuzzRead_ValueStream},
    {"ds_text", FuzzRead_DsText},
    {"audio_group_file", FuzzRead_AudioGroupFile},
    {"csv_grid", FuzzRead_CsvGrid},
    {"input_replay", FuzzRead_InputReplay},
    {"buffer_file", FuzzRead_BufferFile},
    {"file_stream", FuzzRead_FileStream},
    {"zip_archive", FuzzRead_ZipArchive},
    {"http_reply", FuzzRead_HttpReply, FuzzKept_HttpReply},
    {"bytecode_dispatch", FuzzRead_BytecodeDispatch},
    {"high_score_file", FuzzRead_HighScoreFile},
    {"gamepad_mapping", FuzzRead_GamepadMapping},
    {"instance_record", FuzzRead_InstanceRecord},
    {"virtual_keys", FuzzRead_VirtualKeys},
    {"ogg_sound", FuzzRead_OggSound},
    {"video_container", FuzzRead_VideoContainer},
    {"font_file", FuzzRead_FontFile},
    {"camera_block", FuzzRead_CameraBlock},
    {"saved_game", FuzzRead_SavedGame, FuzzKept_SavedGame},
    {"rollback_state", FuzzRead_RollbackState, FuzzKept_RollbackState},
    {"vector_sprite", FuzzRead_VectorSprite},
    {"skeleton_atlas", FuzzRead_SkeletonAtlas},
    {"skeleton_json", FuzzRead_SkeletonJson},
    {"websocket_frames", FuzzRead_WebSocketFrames},
    {"websocket_upgrade", FuzzRead_WebSocketUpgrade},
    {"framed_packets", FuzzRead_FramedPackets},
    {"reliable_udp", FuzzRead_ReliableUdp},
    {"debugger_commands", FuzzRead_DebuggerCommands},
    {"debug_side_file", FuzzRead_DebugSideFile},
    {"builtin_sweep", FuzzRead_BuiltinSweep, FuzzKept_BuiltinSweep},
};

// The target whose kept set-up is in place.
const FuzzTarget* Keeping = nullptr;

}  // namespace

bool FuzzEntry_Run(const std::string& target, const uint8_t* data, size_t size)
{
    for (const FuzzTarget& entry : kTargets) {
        if (entry.name != target) continue;
        // Reached only once the name has matched, so an unknown name leaves the kept set-up alone.
        // With http_reply, http_reply, font_file, the second run reuses the sandbox and the third
        // removes it before its own reader starts.
        if (Keeping != &entry) FuzzEntry_LetGoOfKept();
        // Marked before the run, whether or not the run gets as far as making its set-up, so a
        // release function must cope with nothing being there.
        if (entry.letGo != nullptr) Keeping = &entry;
        entry.run(std::span<const uint8_t>(data, size));
        if (Keeping != nullptr) {
            // Registered after the first input made the statics the kept set-up uses, so it is
            // let go of before they are destroyed at exit.
            [[maybe_unused]] static const bool letGoAtExit = std::atexit(FuzzEntry_LetGoOfKept) == 0;
        }
        return true;
    }
    return false;
}

// Takes and returns nothing, so that it can also be the exit handler.
void FuzzEntry_LetGoOfKept()
{
    if (Keeping != nullptr) Keeping->letGo();
    // Cleared so that a repeated call, such as the one at exit after a caller's own, does nothing.
    Keeping = nullptr;
}

// Names come in table order, as copies the caller owns.
std::vector<std::string> FuzzEntry_Targets()
{
    std::vector<std::string> names;
    for (const FuzzTarget& entry : kTargets) names.emplace_back(entry.name);
    return names;
}
