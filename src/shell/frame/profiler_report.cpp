/*
 * Turns the profiler's node list into two outputs. The text report merges nodes by key, sorts them
 * by total time and names them; the debugger's packet sends the nodes unmerged with their links,
 * then resets the counters. Profiler_StartRun sets the dump file and registers Profiler_Dump as
 * the handler, so it has to run before a dump has a file to write to. Times are held in
 * microseconds and mostly written as milliseconds.
 */
#include "shell/frame/profiler_report.h"

#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/profiler.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer.h"
#include "io/files/file_open.h"
#include "io/sandbox/file_sandbox.h"
#include "script/code/code.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Indexed by the section id in a node's key, so the order must follow those ids; a new section
// needs its name at the matching place.
constexpr const char* kSectionNames[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse", "HandleOther",
    "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw", "SpriteDrawSimple",
    "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
};
constexpr int32_t kSectionCount = int32_t(std::size(kSectionNames));
// os_type reads 0 on this runner.
constexpr const char* kPlatformName = "Win32";

struct ReportEntry {
    uint32_t key;
    int64_t calls;
    int64_t total;
};

// Walks the whole code list for each lookup; an index not found and a code object without a name
// both give the placeholder.
std::string CodeName(int32_t index)
{
    for (const CCode* code = CodeListHead; code != nullptr; code = code->next)
        if (code->index == index) return code->name != nullptr ? code->name : "<?>";
    return "<?>";
}

std::string NameOf(uint32_t key)
{
    // The top four bits are the kind and the other 28 the id: 0x20000005 is kind 2, id 5.
    const int32_t kind = int32_t(key >> 28), id = int32_t(key & 0x0FFFFFFF);
    if (kind == ProfileKind_Section) return id < kSectionCount ? "[" + std::string(kSectionNames[id]) + "]" : "<?>";
    if (kind == ProfileKind_Code) return CodeName(id);
    if (kind == ProfileKind_Builtin && id < BuiltinFunctions.count) return BuiltinFunctions.entries[id].name;
    return "<?>";
}

// Nodes of one key, under whatever parents, make one entry; the largest total first.
std::vector<ReportEntry> ReportEntries()
{
    std::map<uint32_t, ReportEntry> merged;
    const std::vector<ProfileNode>& nodes = Profiler::State().nodes;
    // Starts at 1, so node 0 gets no line in the report.
    for (size_t i = 1; i < nodes.size(); ++i) {
        // An existing entry is returned unchanged, so the zeros apply only the first time a key is
        // met.
        ReportEntry& entry = merged.try_emplace(nodes[i].key, ReportEntry{nodes[i].key, 0, 0}).first->second;
        entry.calls += nodes[i].calls;
        entry.total += nodes[i].total;
    }
    std::vector<ReportEntry> entries;
    for (const auto& [key, entry] : merged) entries.push_back(entry);
    // The map yields its entries in key order and the sort is stable, so equal totals stay in key
    // order from one dump to the next.
    std::stable_sort(entries.begin(), entries.end(), [](const ReportEntry& a, const ReportEntry& b) { return a.total > b.total; });
    return entries;
}

void Line(std::FILE* file, const char* format, auto... values)
{
    char text[1024];
    // A longer line is cut to fit, and the newline is added afterwards, so a cut line still ends
    // properly.
    std::snprintf(text, 1023, format, values...);
    std::fputs(text, file);
    std::fputc('\n', file);
}

void PutNumber(IBuffer* buffer, int32_t type, double value)
{
    const RValue number = RValue_Real(value);
    buffer->Write(type, &number);
}

}  // namespace

void Profiler_StartRun()
{
    if (LoadedGameHeader.debuggingDisabled) return;
    std::string file = Startup.profileDumpFile;
    // Only a name without a slash is moved to the save area; if that cannot be resolved, the name
    // is used as given.
    if (!file.empty() && file.find('/') == std::string::npos) {
        char resolved[4096];
        if (File_ResolveSavePath(resolved, sizeof resolved, file.c_str()) == 0) file = resolved;
    }
    Profiler::Init(file.empty() ? nullptr : file.c_str(), Startup.profileDumpInterval, NewRuntime);
    Profiler::SetDumpHandler(Profiler_Dump);
}

void Profiler_Dump()
{
    const ProfilerState& state = Profiler::State();
    DebugConsolePrintf("Dumping profile data to %s\n", state.dumpFile.c_str());
    std::FILE* file = FOpenUTF8(state.dumpFile.c_str(), "w");
    if (file == nullptr) {
        DebugConsolePrintf("...FAILED to open file\n");
        return;
    }
    const float frames = float(state.frames);
    const float frameMs = float(double(state.totalFrame) / 1000.0);
    // The format's own newline and the one Line adds leave a blank line under the title.
    Line(file, "%s (%s)\n", Startup.gameDataFilePath.value_or("").c_str(), kPlatformName);
    Line(file, "%-30s %d", "Frame Count:", int32_t(state.frames));
    Line(file, "%-30s %d", "Frame total ms:", int32_t(frameMs));
    Line(file, "%-30s %.2f", "Average frame time(ms):", double(frameMs / frames));
    Line(file, "%-30s %.2f", "Average step time(ms):", double(float(double(state.totalStep) / 1000.0) / frames));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const ReportEntry& entry : ReportEntries()) {
        const std::string name = NameOf(entry.key).substr(0, 255);
        // A total of 120000 over 60 frames and 240 calls prints 2.000 per frame, 0.500 per call
        // and 4.000 calls per frame.
        Line(file, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), double(float(double(entry.total) / frames * 0.001)),
             double(float(double(entry.total) / double(entry.calls) * 0.001)), double(float(double(entry.calls) / frames)));
    }
    std::fclose(file);
}

void Profiler_DumpAtEnd()
{
    const ProfilerState& state = Profiler::State();
    // Does nothing unless the profiler was started with a file to dump to.
    if (state.initialised && state.dumpToFile && !state.dumpFile.empty()) Profiler_Dump();
}

void Profiler_WritePacket(IBuffer* buffer)
{
    const ProfilerState& state = Profiler::State();
    // Returns before the reset at the end, so the counts gathered so far stay for the next packet.
    if (state.inFrame || state.frames == 0) return PutNumber(buffer, BufferType_S32, 0);
    PutNumber(buffer, BufferType_S32, double(state.frames));
    for (int64_t total : {state.totalFrame, state.totalStep, state.betweenFrames}) PutNumber(buffer, BufferType_F32, float(double(total) / 1000.0));
    const int32_t n = int32_t(state.nodes.size());
    PutNumber(buffer, BufferType_S32, n);
    if (n >= 2) {
        // Node 0 is sent here, unlike in the text report.
        for (const ProfileNode& node : state.nodes) {
            // Repacks the key in decimal: kind 2 with id 5 becomes 200005.
            PutNumber(buffer, BufferType_U32, (node.key & 0x0FFFFFFF) + (node.key >> 28) * 100000);
            // Counts and totals are sent as their low 32 bits.
            PutNumber(buffer, BufferType_U32, double(uint32_t(node.calls)));
            PutNumber(buffer, BufferType_U32, double(uint32_t(node.total)));
            PutNumber(buffer, BufferType_S32, node.firstChild);
            PutNumber(buffer, BufferType_S32, node.nextSibling);
        }
    }
    PutNumber(buffer, BufferType_U32, state.recordPerFrame ? 1 : 0);
    if (state.recordPerFrame)
        buffer->WriteBytes(state.frameRecords.data(), int32_t(sizeof(int32_t)), int32_t(state.frameRecords.size()));
    // Last, since the packet reads the counters it clears; the next packet then covers only later
    // frames.
    Profiler::ResetCounters();
}
