// Every builtin of both runtimes' tables called with hostile arguments inside a running game: the
// builder's minimal game run by the whole runner (under SDL's offscreen driver, dialogs answered
// cancelled at once) in a child process, the sweep made at
// its second frame in the room's instance. A call passes when it returns or raises its script
// error within its CPU bound; a signal or a sanitizer report ends the child, and the last call
// begun is then in the child's file. The child writes every finding and the number of calls.
#include "fuzz/entries/builtin_sweep.h"

#include "core/builtins/builtin_function_table.h"
#include "core/runtime/message_pump.h"
#include "datafile/writer.h"
#include "io/dialogs/dialogs.h"
#include "platform/window/dialog_program.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/fake_frame_clock.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "build_slowdown.h"
#include "data_file_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Of the argument patterns each builtin takes beside a family at its largest, the CI's run takes
// the all-ordinary one and one in three of the others, each builtin its own in turn (the largest
// parts are most of the sweep's time); ZOROVE_BUILTIN_SWEEP_SHARE sets the share, and
// scripts/builtin-sweep runs every pattern.
constexpr int32_t kLargestShare = 3;

int32_t LargestShare()
{
    const char* text = std::getenv("ZOROVE_BUILTIN_SWEEP_SHARE");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kLargestShare;
}

// The goal is 1 s of CPU for any call; the sweep holds a call to a quarter of it, so a machine
// four times slower still meets the goal (a call between the two is timed again before it counts).
// Sanitized builds run about kBuildSlowdown times slower, the builtins with bounds of their own
// included.

// No dialog reaches a person: each counts as cancelled at once.
DialogBackEnd& NoDialogs()
{
    struct NoDialogBackEnd : DialogBackEnd {
        bool CanShow() override { return false; }
        std::unique_ptr<DialogRun> Start(const DialogRequest&) override { return nullptr; }
    };
    static NoDialogBackEnd backEnd;
    return backEnd;
}

enum class SweepPart {
    EvenArguments,
    OddArguments,
    Random,
    Grids,
    Containers,
    Buffers,
    Surfaces,
    Assets,
    LargestGrid,
    LargestListAndMap,
    LargestPriorityAndArray,
    LargestBuffer,
    LargestSurface,
    Multiplying
};

// What the child sweeps, set by the test before the child starts (the child runs the test again).
struct SweepChoice {
    SweepPart part = SweepPart::EvenArguments;
    std::filesystem::path folder;
};

SweepChoice& Choice()
{
    static SweepChoice choice;
    return choice;
}

// The last call begun, in a file mapped into memory: writing it costs no system call, and the
// pages reach the file however the child ends.
constexpr size_t kLastCallBytes = 4096;

char*& LastCall()
{
    static char* text = nullptr;
    return text;
}

void MapLastCall(const std::filesystem::path& file)
{
    const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, kLastCallBytes), 0);
    void* pages = mmap(nullptr, kLastCallBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    ASSERT_NE(pages, MAP_FAILED);
    LastCall() = static_cast<char*>(pages);
}

void NoteCall(const std::string& call)
{
    const size_t length = std::min(call.size(), kLastCallBytes - 1);
    std::memcpy(LastCall(), call.data(), length);
    LastCall()[length] = '\0';
}

void RunSweep(BuiltinSweep& sweep)
{
    const std::vector<int32_t> swept = BuiltinSweep::SweptBuiltins();
    switch (Choice().part) {
    case SweepPart::EvenArguments:
    case SweepPart::OddArguments:
        // The table in two halves, builtins at even places and at odd ones, so that each test
        // takes half the time.
        for (size_t i = Choice().part == SweepPart::EvenArguments ? 0 : 1; i < swept.size(); i += 2) {
            sweep.SweepArguments(swept[i]);
            sweep.PutBack();
        }
        break;
    case SweepPart::Random:
        for (int32_t index : swept) {
            sweep.SweepRandom(index, 0x5EED0000u + uint64_t(index), 64);
            sweep.PutBack();
        }
        break;
    case SweepPart::Grids: sweep.SweepFamilies(SweepFamilyKind::Grids); break;
    case SweepPart::Containers: sweep.SweepFamilies(SweepFamilyKind::Containers); break;
    case SweepPart::Buffers: sweep.SweepFamilies(SweepFamilyKind::Buffers); break;
    case SweepPart::Surfaces: sweep.SweepFamilies(SweepFamilyKind::Surfaces); break;
    case SweepPart::Assets: sweep.SweepFamilies(SweepFamilyKind::Assets); break;
    case SweepPart::LargestGrid: sweep.SweepFamilies(SweepFamilyKind::LargestGrid); break;
    case SweepPart::LargestListAndMap: sweep.SweepFamilies(SweepFamilyKind::LargestListAndMap); break;
    case SweepPart::LargestPriorityAndArray: sweep.SweepFamilies(SweepFamilyKind::LargestPriorityAndArray); break;
    case SweepPart::LargestBuffer: sweep.SweepFamilies(SweepFamilyKind::LargestBuffer); break;
    case SweepPart::LargestSurface: sweep.SweepFamilies(SweepFamilyKind::LargestSurface); break;
    case SweepPart::Multiplying: sweep.SweepFamilies(SweepFamilyKind::Multiplying); break;
    }
}

// The runner's frame: the first enters the room, the second sweeps and asks the game to quit.
void SweepFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < 2) return;
    const std::filesystem::path& folder = Choice().folder;
    MapLastCall(folder / "last_call.txt");
    std::vector<CInstance*> instances = InstanceIdMap_Instances();
    {
        BuiltinSweep sweep(Instance_FindById(100001), kBuildSlowdown);
        sweep.beforeCall = NoteCall;
        sweep.largestShare = LargestShare();
        RunSweep(sweep);
        std::ofstream report(folder / "report.txt");
        report << "calls " << sweep.calls << "\n";
        std::vector<std::pair<double, int32_t>> costs;
        for (size_t i = 0; i < sweep.secondsByBuiltin.size(); ++i) costs.emplace_back(sweep.secondsByBuiltin[i], int32_t(i));
        std::sort(costs.rbegin(), costs.rend());
        std::ofstream costly(folder / "costs.txt");
        costly << "slowest call " << sweep.slowestCall << " s\n";
        for (size_t i = 0; i < costs.size() && i < 25; ++i)
            costly << BuiltinFunctions.entries[costs[i].second].name << " " << costs[i].first << "\n";
        for (const SweepFinding& finding : sweep.findings) report << finding.call << ": " << finding.what << "\n";
    }
    munmap(LastCall(), kLastCallBytes);
    PostQuitToMainWindow();
    PumpMessages();
}

class BuiltinSweepTest : public RunnerChildTest {
protected:
    BuiltinSweepTest() : RunnerChildTest("ZOROVE_BUILTIN_SWEEP_TEST_FOLDER") {}

    // Runs the part in a game of the runtime generation; answers the findings (empty when none)
    // and sets `calls`.
    std::string Sweep(uint32_t runtimeGeneration, SweepPart part)
    {
        Choice() = {part, folder};
        Dialogs_SetBackEnd(&NoDialogs());
        datafile::Game game = datafile::MinimalGame();
        game.header.runtimeGeneration = runtimeGeneration;
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        RunnerPhases phases = StartupPhases;
        phases.runFrame = SweepFrame;
        EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "")
            << "the last call begun: " << Read("last_call.txt").c_str();
        std::printf("%s", Read("costs.txt").c_str());
        std::string report = Read("report.txt");
        const size_t line = report.find('\n');
        EXPECT_NE(line, std::string::npos) << "no report; the last call begun: " << Read("last_call.txt").c_str();
        if (line == std::string::npos) return report;
        calls = std::stoll(report.substr(6, line - 6));
        std::printf("%s: %lld calls\n", testing::UnitTest::GetInstance()->current_test_info()->name(), calls);
        return report.substr(line + 1);
    }

    long long calls = 0;
};

// Each part of the sweep, in a game of the runtime generation whose builtin table it walks.
struct SweepCase {
    const char* name;
    uint32_t runtimeGeneration;
    SweepPart part;
};

constexpr SweepCase kSweepCases[] = {
    {"BuiltinsAtEvenPlacesOfTheNewerRuntimesTableTakeEachHostileArgumentInTurn", 2, SweepPart::EvenArguments},
    {"BuiltinsAtOddPlacesOfTheNewerRuntimesTableTakeEachHostileArgumentInTurn", 2, SweepPart::OddArguments},
    {"BuiltinsAtEvenPlacesOfTheOlderRuntimesTableTakeEachHostileArgumentInTurn", 1, SweepPart::EvenArguments},
    {"BuiltinsAtOddPlacesOfTheOlderRuntimesTableTakeEachHostileArgumentInTurn", 1, SweepPart::OddArguments},
    {"EveryBuiltinTakesSeededRandomMixes", 2, SweepPart::Random},
    {"GridsOfHostileSidesTakeEveryGridBuiltin", 2, SweepPart::Grids},
    {"ContainersOfHostileSizesAndTextsTakeEveryBuiltinOfTheirKind", 2, SweepPart::Containers},
    {"BuffersOfHostileSizesTakeEveryBufferBuiltin", 2, SweepPart::Buffers},
    {"SurfacesOfHostileSidesTakeEverySurfaceBuiltin", 2, SweepPart::Surfaces},
    {"AssetsOfHostileSizesTakeEveryBuiltinOfTheirFamily", 2, SweepPart::Assets},
    {"AGridAtTheCellCapTakesEveryGridBuiltin", 2, SweepPart::LargestGrid},
    {"AListAndAMapAtTheirLargestTakeEveryBuiltinOfTheirKind", 2, SweepPart::LargestListAndMap},
    {"APriorityQueueAndAnArrayAtTheirLargestTakeEveryBuiltinOfTheirKind", 2, SweepPart::LargestPriorityAndArray},
    {"ABufferAtTheLargestSizeTakesEveryBufferBuiltin", 2, SweepPart::LargestBuffer},
    {"ASurfaceAtTheLargestSideTakesEverySurfaceBuiltin", 2, SweepPart::LargestSurface},
    {"BuildersGivenArgumentsThatMultiplyEachOtherRefuseOrWriteWithinTheirBounds", 2, SweepPart::Multiplying},
};

class BuiltinSweepParts : public BuiltinSweepTest, public testing::WithParamInterface<SweepCase> {};

TEST_P(BuiltinSweepParts, FindNothing)
{
    EXPECT_EQ(Sweep(GetParam().runtimeGeneration, GetParam().part), "");
    EXPECT_GT(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Sweep, BuiltinSweepParts, testing::ValuesIn(kSweepCases),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
