/*
 * Builds a call tree in an array whose nodes refer to each other by index. Begin finds or adds a
 * child of the current node and pushes a stack entry; End pops it and adds the elapsed time to
 * that node. Init must come first because it makes the root; each frame then runs FrameBegin,
 * paired sections and FrameEnd, which adds to the totals and may append records or call the dump
 * handler. The time Begin takes gathers in one overhead counter, which the duration sums subtract.
 */
#include "core/runtime/profiler.h"

#include "platform/system/clock.h"

#include <algorithm>

bool ProfilerActive = false;

namespace {

constexpr size_t kInitialStack = 10;
constexpr size_t kInitialNodes = 128;
constexpr size_t kInitialRecords = 32768;
constexpr int64_t kMicroseconds = 1000000;

struct StackEntry {
    int32_t kind;
    int32_t id;
    int32_t node;
    int64_t start;  // less the overhead at that moment
};

ProfilerState Data;
std::vector<StackEntry> Stack;
int32_t currentNode = 0;
int64_t frameOverhead = 0;
Profiler::Clock profilerClock = nullptr;
Profiler::DumpHandler dumpHandler = nullptr;

int64_t Now() { return profilerClock != nullptr ? profilerClock() : MicrosecondClock(); }

// Kind 6 with id 21 gives 0x60000015; id bits above the low 28 are dropped.
uint32_t KeyOf(int32_t kind, int32_t id) { return uint32_t(kind) << 28 | (uint32_t(id) & 0x0FFFFFFF); }

void NewTree()
{
    Data.nodes.clear();
    Data.nodes.reserve(kInitialNodes);
    // Node 0 is the root. It must exist before Begin, which indexes the current node without a
    // check.
    Data.nodes.push_back({});
    Stack.clear();
    currentNode = 0;
}

// The child of the current node with the key, made when missing; past the node limit a new
// section is counted in its parent.
int32_t ChildFor(uint32_t key)
{
    int32_t last = -1;
    for (int32_t child = Data.nodes[size_t(currentNode)].firstChild; child != -1; child = Data.nodes[size_t(child)].nextSibling) {
        if (Data.nodes[size_t(child)].key == key) return child;
        last = child;
    }
    if (int32_t(Data.nodes.size()) >= kProfileNodeLimit) return currentNode;
    const int32_t added = int32_t(Data.nodes.size());
    // The push may move the array, so the link is written afterwards through an index, at the end
    // of the sibling list.
    Data.nodes.push_back({key, 0, 0, -1, -1, 0});
    (last == -1 ? Data.nodes[size_t(currentNode)].firstChild : Data.nodes[size_t(last)].nextSibling) = added;
    return added;
}

// Appends the frame time, the last step and the node count, then three words for each node, root
// included. A tree of the root alone ends after the header.
void RecordFrame(int64_t frameTime)
{
    const int32_t n = int32_t(Data.nodes.size());
    Data.frameRecords.push_back(int32_t(frameTime));
    Data.frameRecords.push_back(int32_t(Data.lastStep));
    Data.frameRecords.push_back(n);
    if (n < 2) return;
    for (ProfileNode& node : Data.nodes) {
        // Kind 6 with id 21 is written as 600021.
        Data.frameRecords.push_back(int32_t((node.key & 0x0FFFFFFF) + (node.key >> 28) * 100000));
        Data.frameRecords.push_back(int32_t(node.thisFrame));
        // A missing link of -1 becomes 0xFFFF: sibling 5 and no child give 0x0005FFFF.
        Data.frameRecords.push_back(int32_t(uint32_t(uint16_t(node.nextSibling)) << 16 | uint16_t(node.firstChild)));
        node.thisFrame = 0;
    }
}

}  // namespace

void Profiler::Init(const char* fileName, int32_t intervalSeconds, bool gameSpeedTimer)
{
    const bool named = fileName != nullptr && fileName[0] != 0;
    Data = ProfilerState{};
    Data.initialised = true;
    Data.dumpToFile = named;
    Data.recordPerFrame = !named && !gameSpeedTimer;
    Data.dumpInterval = intervalSeconds;
    Stack.reserve(kInitialStack);
    NewTree();
    ProfilerActive = false;
    if (Data.recordPerFrame) Data.frameRecords.reserve(kInitialRecords);
    if (named) {
        Data.enabled = true;
        Data.dumpFile = fileName;
    }
}

void Profiler_SetEnabled(bool enabled)
{
    Data.enabled = enabled;
    // Turning off acts at once, while turning on waits for the next FrameBegin.
    if (!enabled) ProfilerActive = false;
}

void Profiler::SetPaused(bool paused)
{
    Data.paused = paused;
    if (paused) ProfilerActive = false;
}

void Profiler::FrameBegin()
{
    if (!Data.initialised || !Data.enabled || Data.paused) {
        ProfilerActive = false;
        // Zero keeps the unmeasured stretch out of betweenFrames when measuring resumes.
        Data.frameStart = 0;
        return;
    }
    ProfilerActive = true;
    Data.inFrame = true;
    frameOverhead = Data.overhead;
    Data.overhead = 0;
    Stack.clear();
    currentNode = 0;
    const int64_t now = Now();
    if (Data.frameStart != 0) Data.betweenFrames += now - Data.frameStart;
    Data.frameStart = now;
}

void Profiler::Begin(int32_t kind, int32_t id)
{
    const int64_t t0 = Now();
    const int32_t node = ChildFor(KeyOf(kind, id));
    currentNode = node;
    // The start is stored before this call's own cost is added, so End subtracts that cost too.
    Stack.push_back({kind, id, node, t0 - Data.overhead});
    Data.overhead += Now() - t0;
}

void Profiler::End()
{
    if (Stack.empty()) return;
    const int64_t t = Now();
    const StackEntry entry = Stack.back();
    Stack.pop_back();
    // With start 950 (time 1000, overhead 50), ending at 1300 with overhead 80 gives 270: 300
    // elapsed less the 30 added meanwhile.
    const int64_t d = std::max<int64_t>(0, t - Data.overhead - entry.start);
    ProfileNode& node = Data.nodes[size_t(entry.node)];
    ++node.calls;
    node.total += d;
    node.thisFrame += d;
    currentNode = Stack.empty() ? 0 : Stack.back().node;
}

void Profiler::StepBegin()
{
    Data.stepStart = Now() - Data.overhead;
    Data.lastStep = 0;
    Begin(ProfileKind_Section, ProfileSection_DoAStep);
}

void Profiler::StepEnd()
{
    // Pops the top entry, so sections opened inside the step must be closed by now.
    End();
    const int64_t step = std::max<int64_t>(0, Now() - (Data.overhead + Data.stepStart));
    Data.totalStep += step;
    Data.lastStep = step;
}

void Profiler::FrameEnd()
{
    Data.inFrame = false;
    if (!ProfilerActive) return;
    ++Data.frames;
    const int64_t now = Now();
    const int64_t frameTime = std::max<int64_t>(0, now - Data.overhead - Data.frameStart);
    Data.totalFrame += frameTime;
    if (Data.recordPerFrame) RecordFrame(frameTime);
    if (!Data.dumpToFile || Data.dumpInterval < 1) return;
    // The first frame to get here only starts the interval, so no report is due until it has
    // passed.
    if (Data.lastDump == 0) Data.lastDump = now;
    if (now - Data.lastDump > int64_t(Data.dumpInterval) * kMicroseconds) {
        if (dumpHandler != nullptr) dumpHandler();
        Data.lastDump = now;
    }
}

void Profiler::Free()
{
    if (!Data.initialised) return;
    // This drops the root as well, so Init must run before measuring again; the clock and dump
    // handler stay installed.
    Data = ProfilerState{};
    Stack.clear();
    ProfilerActive = false;
}

int64_t Profiler::FrameOverhead() { return frameOverhead; }

const ProfilerState& Profiler::State() { return Data; }

void Profiler::ResetCounters()
{
    Data.frames = 0;
    Data.totalFrame = Data.totalStep = Data.betweenFrames = 0;
    Data.frameRecords.clear();
    NewTree();
}

void Profiler::SetClock(Clock source) { profilerClock = source; }

void Profiler::SetDumpHandler(DumpHandler handler) { dumpHandler = handler; }
