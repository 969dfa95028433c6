// The whole life of a run (start-up, the loop, shutdown) on builder-made data files, each in a
// child process of its own, since a run builds and frees the process-wide tables. The trace
// lines are read back from the "-debugoutput" file, the console messages from the "-output" file.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "script/code/compiled_values.h"
#include "script/code/game_link.h"
#include "script/code/script.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/sandbox/file_sandbox.h"
#include "shell/events/event_passes.h"
#include "shell/frame/tick.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map_producers.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"
#include "shell/frame/sprite_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The trace of one complete start-up, in order.
const Lines kStartTrace{
    "Create Error Form",
    "\n***************************************",
    "*     Kiwa Games Zorove v2023.1(0)[r76]    *",
    "***************************************\t ",
    "Get Resolution",
    "Create Window",
    "Init Graphics",
    "IO Init",
    "Process Messages",
    "Splash!",
    "Start Frame",
    "Part Create Textures",
    "Debug Init Remote Interface",
    "VM Init",
    "Create Load Form",
    "Do The Work",
    "Variable_Global_Init()",
    "PrepareGame()",
    "Run_Start",
};

// The step event of a game that keeps nothing it makes: structs, each holding an array.
constexpr int32_t kStructsDroppedPerStep = 100;

RValue* DropStructs(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    for (int32_t i = 0; i < kStructsDroppedPerStep; ++i) {
        RValue made;
        Struct_Create(&made);
        RValue list;
        RValueSetUnset(&list);
        const RValue element = RValue_Real(i);
        Array_SetValue(&list, &element, nullptr, 0);
        Struct_AddValue(&made, "list", &list);
        RValueFree(&list);
        RValueFree(&made);
    }
    return result;
}

LinkFunctionEntry dropStructsCode[] = {{"vsl_Object_obj_min_Step_0", DropStructs, nullptr}};

bool FillDropStructsCode(GameLink* link)
{
    link->functionTable = dropStructsCode;
    link->functionCount = 1;
    return false;
}

class StartupTest : public RunnerChildTest {
protected:
    StartupTest() : RunnerChildTest("ZOROVE_STARTUP_TEST_FOLDER") {}

    void SetUp() override
    {
        RunnerChildTest::SetUp();
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(datafile::MinimalGame()));
    }

    void TearDown() override
    {
        GameLink_SetFill(nullptr);
        RunnerChildTest::TearDown();
    }

    // Runs the runner with the start-up phases on these arguments and ends the process with its
    // exit code.
    [[noreturn]] void Run(std::vector<std::string> arguments, const RunnerPhases& phases = StartupPhases) const
    {
        RunRunner(std::move(arguments), phases);
    }

    std::string Game() const { return (folder / "game.win").string(); }

    // The "-exit" game: the runner restarts on it when the first game ends.
    std::string WriteExitGame(const datafile::Game& game) const
    {
        WriteImageFile(folder / "exit.win", datafile::WriteDataFile(game));
        return (folder / "exit.win").string();
    }

    size_t CountInDebug(const std::string& line) const
    {
        const std::string text = Read("debug.txt");
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    // The lines of `expected` in the debug output, each after the one before it.
    void ExpectInOrder(const Lines& expected) const
    {
        const std::string text = Read("debug.txt");
        size_t at = 0;
        for (const std::string& line : expected) {
            const size_t found = text.find(line + "\n", at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
            at = found + line.size() + 1;
        }
    }
};

}  // namespace

// The player closes the window after the first frame: the quit ends the loop and the game ends
// normally.
TEST_F(StartupTest, MinimalGameStartsRunsOneFrameAndShutsDown)
{
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        MainLoopPass();
        PostQuitToMainWindow();
        PumpMessages();
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    ExpectInOrder(kStartTrace);
    ExpectInOrder({"About to startroom", "Entering main loop."});
    EXPECT_EQ(Read("output.txt").find("Failed"), std::string::npos) << Read("output.txt");
}

TEST_F(StartupTest, HeadlessStartsTheGameAndSkipsTheLoop)
{
    EXPECT_EXIT(Run({"-headless", "-game", Game()}), testing::ExitedWithCode(0), "");
    ExpectInOrder(kStartTrace);
}

TEST_F(StartupTest, MissingDataFileEndsWithCodeOneAndItsMessage)
{
    const std::string missing = (folder / "missing.win").string();
    EXPECT_EXIT(Run({"-game", missing}), testing::ExitedWithCode(1), "");
    EXPECT_NE(Read("output.txt").find("Unable to find game!!: " + missing + "\n"), std::string::npos)
        << Read("output.txt");
    const std::string trace = Read("debug.txt");
    EXPECT_NE(trace.find("Create Error Form\n"), std::string::npos);
    EXPECT_EQ(trace.find("Get Resolution"), std::string::npos) << trace;
}

TEST_F(StartupTest, ADirectoryAsTheDataFileEndsWithCodeOneAndSaysSo)
{
    const std::string directory = (folder / "a_folder").string();
    std::filesystem::create_directories(directory);
    EXPECT_EXIT(Run({"-game", directory}), testing::ExitedWithCode(1), "");
    EXPECT_NE(Read("output.txt").find("Unable to find game!!: " + directory + " is a directory\n"), std::string::npos)
        << Read("output.txt");
}

// An unknown chunk fails the chunk pass: the game never starts and the process says so.
TEST_F(StartupTest, GameThatFailsToLoadEndsWithCodeOne)
{
    Image image = datafile::WriteDataFile(datafile::MinimalGame());
    AppendChunk(image, "ZZZZ", Image(4, 0));
    WriteImageFile(folder / "game.win", image);

    EXPECT_EXIT(Run({"-headless", "-game", Game()}), testing::ExitedWithCode(1), "");
    EXPECT_NE(Read("output.txt").find("Failed to load the game\n"), std::string::npos) << Read("output.txt");
    const std::string trace = Read("debug.txt");
    EXPECT_NE(trace.find("Do The Work\n"), std::string::npos);
    EXPECT_EQ(trace.find("Variable_Global_Init()"), std::string::npos) << trace;
}

// The game's containers outlive its rooms and go at shutdown; async_load then names no map.
TEST_F(StartupTest, ShutdownDestroysEveryDataStructure)
{
    RunnerPhases phases = StartupPhases;
    phases.shutdown = [] {
        const bool registered = Builtin_FindIndex("ds_grid_create") >= 0 && Builtin_FindIndex("ds_exists") >= 0;
        const int32_t grid = DsGrid_Create(2, 2), list = DsList_Create(), map = CreateDsMap({});
        AsyncEventMapId = map;
        StartupPhases.shutdown();
        const bool gone = !Ds_Exists(grid, DsKind_Grid) && !Ds_Exists(list, DsKind_List) && !Ds_Exists(map, DsKind_Map);
        std::exit(registered && gone && AsyncEventMapId == -1 ? 0 : 3);
    };
    EXPECT_EXIT(Run({"-headless", "-game", Game()}, phases), testing::ExitedWithCode(0), "");
}

namespace {

int runsStarted = 0;

// Counts the runs of the restart loop, so a frame knows which game it belongs to.
void CountedMainInit()
{
    ++runsStarted;
    Runner_MainInit();
}

// The player closes the window.
void QuitAfterOneFrame()
{
    MainLoopPass();
    PostQuitToMainWindow();
    PumpMessages();
}

RValue* EmptyCompiledScript(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

LinkFunctionEntry compiledScripts[] = {{"vsl_Script_move", EmptyCompiledScript, nullptr}};

bool FillCompiledScripts(GameLink* link)
{
    link->functionTable = compiledScripts;
    link->functionCount = 1;
    return false;
}

}  // namespace

// The first game ends itself in its first frame (the room code game_end leaves); the "-exit"
// game then starts its own first room instead of ending at once.
TEST_F(StartupTest, TheExitGameStartsAfterTheFirstGameEnded)
{
    const std::string exitGame = WriteExitGame(datafile::MinimalGame());
    RunnerPhases phases = StartupPhases;
    phases.mainInit = CountedMainInit;
    phases.runFrame = [] {
        if (runsStarted > 1) return QuitAfterOneFrame();
        MainLoopPass();
        if (PendingRoomCode == RoomCode_None) PendingRoomCode = RoomCode_End;
    };
    EXPECT_EXIT(Run({"-game", Game(), "-exit", exitGame}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("About to startroom\n"), 2u) << Read("debug.txt");
    EXPECT_EQ(Read("output.txt").find("Game ended before loading first room"), std::string::npos)
        << Read("output.txt");
}

// A script's static object and the method values of its compiled function belong to the run
// that made them: the "-exit" game's script gets its own.
TEST_F(StartupTest, TheExitGameGetsItsOwnScriptStaticsAndMethods)
{
    datafile::Game game = datafile::MinimalGame();
    game.scripts = {datafile::Script{"vsl_Script_move", 0}};
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    const std::string exitGame = WriteExitGame(game);
    GameLink_SetFill(FillCompiledScripts);
    RunnerPhases phases = StartupPhases;
    phases.mainInit = CountedMainInit;
    phases.runFrame = [] {
        KWObjectBase* statics = Script_GetStatics(ScriptIdBase);
        RValue method{};
        MakeMethod(&method, EmptyCompiledScript, nullptr);
        const bool own = statics != nullptr && statics == Script_Get(0)->statics &&
                         static_cast<CScriptRef*>(method.object)->prototypeObject == statics;
        RValueFree(&method);
        DebugConsolePrintf("run %d uses its own statics: %s\n", runsStarted, own ? "yes" : "no");
        QuitAfterOneFrame();
    };
    EXPECT_EXIT(Run({"-game", Game(), "-exit", exitGame}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("run 1 uses its own statics: yes\n"), 1u) << Read("debug.txt");
    EXPECT_EQ(CountInDebug("run 2 uses its own statics: yes\n"), 1u) << Read("debug.txt");
}

namespace {

int32_t firstRunBuffer = -1;
constexpr int32_t kFirstRunEvent = 62;
int32_t deliveriesSeen = 0;

// Counts only the first game's event: the second game's own start-up posts events of its own.
void CountDelivery(int32_t subtype, int32_t)
{
    if (subtype == kFirstRunEvent) ++deliveriesSeen;
}

}  // namespace

// What the first game leaves behind (a buffer, a whitelist entry, an async event still waiting)
// is gone when the "-exit" game starts: its first poll delivers nothing.
TEST_F(StartupTest, TheExitGameStartsWithoutBuffersWhitelistsOrWaitingEvents)
{
    const std::string exitGame = WriteExitGame(datafile::MinimalGame());
    RunnerPhases phases = StartupPhases;
    phases.mainInit = CountedMainInit;
    phases.runFrame = [] {
        if (runsStarted == 1) {
            firstRunBuffer = Buffer_Create(16, BufferKind_Grow, 1);
            FileWhitelist_Add(FileWhitelist_Read, "/tmp/zorove_allowed", true);
            MainLoopPass();
            PostAsyncEvent(CreateDsMap({}), kFirstRunEvent);
            if (PendingRoomCode == RoomCode_None) PendingRoomCode = RoomCode_End;
            return;
        }
        AsyncEvents_Poll(CountDelivery);
        DebugConsolePrintf("run 2: buffer %d, whitelisted %d, delivered %d\n", Buffer_Get(firstRunBuffer) != nullptr,
                           FileWhitelist_Allows(FileWhitelist_Read, "/tmp/zorove_allowed/x"), deliveriesSeen);
        QuitAfterOneFrame();
    };
    EXPECT_EXIT(Run({"-game", Game(), "-exit", exitGame}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("run 2: buffer 0, whitelisted 0, delivered 0\n"), 1u) << Read("debug.txt");
}

// A newer-format game with a Steam header, then an older-format "-exit" game without: the second
// sees none of the first one's variable names and is no Steam game.
TEST_F(StartupTest, TheExitGameStartsWithoutTheFirstGamesNamesAndHeaderFlags)
{
    datafile::Game first = datafile::MinimalGame();
    first.header.windowFlags |= WindowFlag_Steam;
    first.variables = datafile::Variables{.globalCount = 0, .instanceCount = 1, .list = {{.name = "step_speed", .id = 0}}};
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(first));
    datafile::Game older = datafile::MinimalGame();
    older.header.formatVersion = 14;
    const std::string exitGame = WriteExitGame(older);
    RunnerPhases phases = StartupPhases;
    phases.mainInit = CountedMainInit;
    phases.runFrame = [] {
        DebugConsolePrintf("run %d: step_speed %d, steam %d\n", runsStarted, VarName_Find("step_speed"),
                           int(Startup.steamPlatform));
        QuitAfterOneFrame();
    };
    EXPECT_EXIT(Run({"-game", Game(), "-exit", exitGame}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("run 1: step_speed 100000, steam 1\n"), 1u) << Read("debug.txt");
    EXPECT_EQ(CountInDebug("run 2: step_speed -1, steam 0\n"), 1u) << Read("debug.txt");
}

// The offscreen driver never hands out the focus, and its window counts as active: a game that
// freezes while its window is inactive steps and draws there.
TEST_F(StartupTest, AGameThatFreezesWhenInactiveRunsInTheActiveOffscreenWindow)
{
    datafile::Game game = datafile::MinimalGame();
    game.options = datafile::Options{};
    game.options->flags |= datafile::OptionFreezeOnFocusLoss;
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        for (int pass = 0; pass < 3; ++pass) MainLoopPass();
        DebugConsolePrintf("drawn ticks: %d\n", FrameCounter);
        PostQuitToMainWindow();
        PumpMessages();
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("drawn ticks: 3\n"), 1u) << Read("debug.txt");
}

// A long-running game frees what it drops: the collector thread runs once the game is loaded, so
// every step's collection gets its turn, and the live objects never pile up. The test waits for
// the thread's batch after each step and gives marking a budget no step reaches, so a loaded
// machine that starves the thread only slows the test down.
TEST_F(StartupTest, ObjectsDroppedEveryStepAreFreedAsTheGameRuns)
{
    constexpr int32_t kSteps = 3000;
    datafile::Game game = datafile::MinimalGame();
    game.header.gameSpeed = 100000.0f;
    game.header.windowFlags = datafile::WindowShowCursor;
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = 0});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    GameLink_SetFill(FillDropStructsCode);
    static std::string peakFile;
    peakFile = (folder / "peak.txt").string();
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        static int32_t steps = 0;
        static int32_t peak = 0;
        static bool threadRan = true;
        GcSetTargetFrameTime(60'000'000);
        MainLoopPass();
        threadRan = threadRan && Gc.threadRunning;
        GcWaitForThread();
        peak = std::max(peak, Gc.table.liveCount);
        if (++steps < kSteps) return;
        std::ofstream(peakFile) << (threadRan ? peak : -1);
        PostQuitToMainWindow();
        PumpMessages();
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    const std::string peak = Read("peak.txt");
    ASSERT_FALSE(peak.empty()) << Read("output.txt");
    EXPECT_NE(std::stoi(peak), -1) << "the collector thread was not running";
    EXPECT_LT(std::stoi(peak), 100000) << kSteps << " steps dropped " << kSteps * 2 * kStructsDroppedPerStep
                                       << " objects";
}

namespace {

std::atomic<int32_t> disposeRuns{0};

void CountDisposeRun(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { ++disposeRuns; }

// A step event that drops a struct holding a dispose method.
RValue* DropDisposableStruct(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    RValue made;
    Struct_Create(&made);
    VarName_FindOrAdd("@@Dispose@@");
    KWObjectBase::AddObjectMember(made.object, "@@Dispose@@", JS_CreateNativeFunction(CountDisposeRun, 0), 7);
    RValueFree(&made);
    return result;
}

LinkFunctionEntry dropDisposableStructCode[] = {{"vsl_Object_obj_min_Step_0", DropDisposableStruct, nullptr}};

bool FillDropDisposableStructCode(GameLink* link)
{
    link->functionTable = dropDisposableStructCode;
    link->functionCount = 1;
    return false;
}

}  // namespace

// Once the game has started, an unreachable object's dispose method runs when the collector
// takes it.
TEST_F(StartupTest, DroppedObjectsRunTheirDisposeMethodInARunningGame)
{
    datafile::Game game = datafile::MinimalGame();
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = 0});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    GameLink_SetFill(FillDropDisposableStructCode);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        for (int32_t step = 0; step < 3; ++step) MainLoopPass();
        GC_CollectAll();
        DebugConsolePrintf("dispose runs: %s\n", disposeRuns > 0 ? "some" : "none");
        PostQuitToMainWindow();
        PumpMessages();
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("dispose runs: some\n"), 1u) << Read("debug.txt");
}

namespace {

// Compiled create code as the game's own is: builtin variables by id, room_width read directly,
// x and alarm[0] written through their setters.
RValue* CreateReadsTheRoomWidth(KWObjectBase* selfObject, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    auto* self = static_cast<CInstance*>(selfObject);
    RValue width{};
    Variable_GetBuiltinDirect(self, Variable_FindBuiltin("room_width"), ArrayIndex_None, &width);
    RValue half = RValue_Real(width.real / 2);
    Variable_WriteBySlot(self, Variable_FindBuiltin("x"), ArrayIndex_None, &half);
    RValue steps = RValue_Real(5);
    Variable_WriteBySlot(self, Variable_FindBuiltin("alarm"), 0, &steps);
    return result;
}

LinkFunctionEntry createReadsTheRoomWidth[] = {{"vsl_Object_obj_min_Create_0", CreateReadsTheRoomWidth, nullptr}};

bool FillCreateReadsTheRoomWidth(GameLink* link)
{
    link->functionTable = createReadsTheRoomWidth;
    link->functionCount = 1;
    return false;
}

}  // namespace

// Compiled event code reaches the builtin variables by id through the real loop: the create event
// of the room's instance sets x from room_width and alarm[0]; after the first frame x holds half
// the width and the alarm its count.
TEST_F(StartupTest, CompiledCreateCodeReadsAndWritesBuiltinVariablesById)
{
    datafile::Game game = datafile::MinimalGame();
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = 0});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    GameLink_SetFill(FillCreateReadsTheRoomWidth);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        static int32_t frame = 0;
        if (++frame == 2) return QuitAfterOneFrame();
        MainLoopPass();
        const CInstance* instance = Instance_FindById(100001);
        DebugConsolePrintf("x %g, alarm %d\n", instance ? instance->x : -1.0, instance ? instance->GetAlarm(0) : -1);
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    EXPECT_EQ(CountInDebug("x 320, alarm 5\n"), 1u) << Read("debug.txt");
}

// A game without a compiled game link runs the bytecode of its data file: room creation code and
// a create event written as bytecode run on the VM when the first room starts.
TEST_F(StartupTest, BytecodeRoomCodeAndEventsRunWithoutAGameLink)
{
    datafile::Game game = datafile::MinimalGame();
    game.rooms[0]->creationCode = static_cast<int32_t>(
        datafile::AddAssembledCode(game, "room_code", "push.s \"room code ran \"\nconv.s.v\ncall.i $PRINT 1\npopz.v"));
    const uint32_t create = datafile::AddAssembledCode(game, "create_event",
        "push.s \"create event \"\npush.i 6\npush.i 7\nmul.i.i\nconv.i.s\nadd.s.s\nconv.s.v\ncall.i $PRINT 1\npopz.v");
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    EXPECT_EXIT(Run({"-headless", "-game", Game()}, StartupPhases), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("room code ran"), std::string::npos) << debug;
    EXPECT_NE(debug.find("create event 42"), std::string::npos) << debug;
}

// Two instances placed on one spot collide in every step: the collision event, written as bytecode,
// runs once a step (four steps here) for the object that has one, and not for the other.
TEST_F(StartupTest, OverlappingInstancesRunTheirCollisionEventEveryStep)
{
    datafile::Game game = GameWithSprite();
    const uint32_t collision = datafile::AddAssembledCode(game, "collision_event",
        "push.s \"collided \"\nconv.s.v\ncall.i $PRINT 1\npopz.v");
    game.objects[0]->sprite = 0;
    game.objects[0]->events.push_back({.type = 4, .subtype = 1, .codeIndex = collision});
    game.objects.push_back(datafile::Object{.name = "obj_other", .sprite = 0});
    game.header.lastInstanceId = 100002;
    game.rooms[0]->instances.push_back(datafile::RoomInstance{.x = 320, .y = 240, .object = 1, .id = 100002});
    std::get<datafile::LayerInstances>(game.rooms[0]->layers[0].content).ids.push_back(100002);
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        for (int pass = 0; pass < 3; ++pass) MainLoopPass();
        QuitAfterOneFrame();
    };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    size_t collisions = 0;
    for (size_t at = debug.find("collided "); at != std::string::npos; at = debug.find("collided ", at + 1)) ++collisions;
    EXPECT_EQ(collisions, 4u) << debug;
}

// The movement and collision builtins reach the instances of a running room: a step event written
// as bytecode asks place_meeting at its own spot, where the other object's instance stands, and
// 100 pixels to the right, where nothing stands.
TEST_F(StartupTest, AStepEventAsksPlaceMeetingOfTheRunningRoom)
{
    datafile::Game game = GameWithSprite();
    const char* ask = "push.s \"meeting \"\npush.i 1\nconv.i.v\npush.v self.y\npush.v self.x\n"
                      "call.i place_meeting 3\nconv.v.s\nadd.s.s\nconv.s.v\ncall.i $PRINT 1\npopz.v\n"
                      "push.s \"away \"\npush.i 1\nconv.i.v\npush.v self.y\npush.v self.x\npush.i 100\nconv.i.v\nadd.v.v\n"
                      "call.i place_meeting 3\nconv.v.s\nadd.s.s\nconv.s.v\ncall.i $PRINT 1\npopz.v";
    const uint32_t step = datafile::AddAssembledCode(game, "step_event", ask);
    game.objects[0]->sprite = 0;
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
    game.objects.push_back(datafile::Object{.name = "obj_other", .sprite = 0});
    game.header.lastInstanceId = 100002;
    game.rooms[0]->instances.push_back(datafile::RoomInstance{.x = 320, .y = 240, .object = 1, .id = 100002});
    std::get<datafile::LayerInstances>(game.rooms[0]->layers[0].content).ids.push_back(100002);
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] { QuitAfterOneFrame(); };
    EXPECT_EXIT(Run({"-game", Game()}, phases), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("meeting 1"), std::string::npos) << debug;
    EXPECT_NE(debug.find("away 0"), std::string::npos) << debug;
}
