// The profiler: builtin calls, code object runs and runner sections timed as nodes of a call tree,
// per frame and in total, for the "-profiledump" report and the debugger's packets. Every
// measuring point tests ProfilerActive first, so profiling costs one byte test while it is off;
// while it is on, the time spent opening sections is measured and left out of every section and
// frame. Durations are signed and never below 0. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ProfileKind : int32_t { ProfileKind_Builtin = 0, ProfileKind_Code = 1, ProfileKind_Section = 6 };

enum ProfileSection : int32_t {
    ProfileSection_HandleCollision = 0,
    ProfileSection_CollisionInstance = 1,
    ProfileSection_ComputeBoundingBox = 2,
    ProfileSection_PreciseCollision = 3,
    ProfileSection_HandleStep = 4,
    ProfileSection_HandleInstanceMovement = 5,
    ProfileSection_PhysicsWorldUpdate = 6,
    ProfileSection_UpdateActiveLists = 7,
    ProfileSection_HandleAlarm = 8,
    ProfileSection_DrawRoom = 12,
    ProfileSection_DrawTheRoom = 13,
    ProfileSection_SpriteDraw = 15,
    ProfileSection_SpriteDrawSimple = 16,
    ProfileSection_RoomSpeedSync = 20,
    ProfileSection_DoAStep = 21,
};

// Set only at a frame's start, while profiling is enabled and not paused.
extern bool ProfilerActive;

struct ProfileNode {
    uint32_t key = 0;  // kind in the top 4 bits, id in the low 28
    int64_t calls = 0;
    int64_t total = 0;  // microseconds
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int64_t thisFrame = 0;
};

inline constexpr int32_t kProfileNodeLimit = 32767;  // the per-frame record packs indices in 16 bits

struct ProfilerState {
    bool initialised = false;
    bool enabled = false;
    bool paused = false;
    bool inFrame = false;
    bool recordPerFrame = false;
    bool dumpToFile = false;
    int64_t overhead = 0;
    int64_t frames = 0;
    int64_t totalFrame = 0;
    int64_t totalStep = 0;
    int64_t lastStep = 0;
    int64_t stepStart = 0;
    int64_t frameStart = 0;
    int64_t betweenFrames = 0;
    std::string dumpFile;
    int32_t dumpInterval = 0;
    int64_t lastDump = 0;
    std::vector<ProfileNode> nodes;
    std::vector<int32_t> frameRecords;
};

class Profiler {
public:
    // The file is used as given (the caller resolves a bare name into the save area); without one
    // the profiler waits for the debugger and records every frame unless the game-speed timer runs.
    static void Init(const char* fileName, int32_t intervalSeconds, bool gameSpeedTimer);
    static void SetPaused(bool paused);
    static void FrameBegin();
    static void StepBegin();
    static void StepEnd();
    static void FrameEnd();
    static void Begin(int32_t kind, int32_t id);
    // Nothing on an empty stack.
    static void End();
    static void Free();
    // The overhead of the frame that just began, for the frame driver to leave out.
    static int64_t FrameOverhead();
    static const ProfilerState& State();
    // Empties the totals, the stack and the tree after a packet.
    static void ResetCounters();

    using Clock = int64_t (*)();
    // Null puts the runner's clock back.
    static void SetClock(Clock clock);
    // Called when a report is due; the report writer above installs it.
    using DumpHandler = void (*)();
    static void SetDumpHandler(DumpHandler handler);
};

void Profiler_SetEnabled(bool enabled);

// A section open for a scope while the profiler runs: one byte test when it does not.
class ProfileScope {
public:
    ProfileScope(int32_t kind, int32_t id) : open_(ProfilerActive)
    {
        if (open_) Profiler::Begin(kind, id);
    }
    ~ProfileScope()
    {
        if (open_) Profiler::End();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool open_;
};
