// The laboratory's two puzzles solved through the keys alone, as a player would: the route driver
// walks to the light panel and presses switches 1, 2, 4, 6 and 7, then (the first door taken away)
// writes the shortest program its own search finds through the maze with the write key and the
// right button, returns the head with the left button and presses run.
#include "game/route_driver.h"

#include "draw/frame/captured_frame.h"
#include "script/instances/instance_table.h"
#include "shell/input/input_recording.h"
#include "tools/gamedata/real_executable.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {



// One walk of the driver, E pressed at the end: how to find the instance, and whether the tape
// must rest before it starts.
struct PuzzleErrand {
    std::function<CInstance*()> target;
    bool waitForTheTape;
};

}  // namespace

TEST_F(GameRun, BothPuzzlesSolveThroughTheKeysAlone)
{
    auto driver = std::make_shared<RouteDriver>();
    auto errands = std::make_shared<std::deque<PuzzleErrand>>();
    auto phase = std::make_shared<int32_t>(-1);
    auto started = std::make_shared<bool>(false);
    auto frames = std::make_shared<int32_t>(0);
    const auto switchNumbered = [](double number) { return [number] { return FindInstance(NotSwitchObject, &var_switch_number, number); }; };
    const auto probe = [=](int32_t, std::ostream& lines) {
        ++*frames;
        if (*phase == -1) {  // from the title through the opening, as a player comes to the lab
            if (!SpaceThroughTheOpening()) return *frames < 20000;
            *phase = 0;
        }
        if (*phase == 0) {  // the light panel
            for (double number : {1, 2, 4, 6, 7}) errands->push_back({switchNumbered(number), false});
            *phase = 1;
        }
        if (*phase == 1 && errands->empty() && driver->Done()) {
            lines << "lamps=" << LampsText() << "\npanel frame=" << *frames << "\nlamp spots=";
            const auto [cameraX, cameraY] = CameraPosition();
            for (int32_t id : LampIds) {
                CInstance* lamp = Instance_FindById(id);
                lamp->ComputeBoundingBox(false);
                lines << int32_t(CentreX(lamp) - cameraX) << " " << int32_t(CentreY(lamp) - cameraY) << " ";
            }
            lines << "\n";
            // The first door's code comes later: until then it stands closed, so it goes.
            CInstance* door = FindWithText(var_associated_puzzle, "puzzle1");
            RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            CallBuiltinByIndex(door, door, &result, 0, Builtin_FindIndex("instance_destroy"), nullptr);
            const std::string program = ShortestProgram();
            lines << "program=" << program << "\n";
            for (char cell : program) {
                if (cell == '1') errands->push_back({switchNumbered(1337), true});
                errands->push_back({[] { return FindInstance(ButtonRightObject); }, true});
            }
            for (size_t i = 0; i < program.size(); ++i) errands->push_back({[] { return FindInstance(ButtonLeftObject); }, true});
            errands->push_back({[] { return FindInstance(ObjectIndex_Run); }, true});
            *phase = 2;
        }
        if (*phase == 2 && errands->empty() && driver->Done()) {
            lines << "tape=" << TapeText() << "\n";
            *phase = 3;
        }
        if (*phase == 3 && ObjectNumber(ObjectIndex_Run, var_running) == 0 && TapeAtRest()) {
            lines << "final lamps=" << LampsText() << "\nhas key=" << ObjectNumber(ObjectIndex_Robot, var_has_key)
                  << "\nrunning=" << ObjectNumber(ObjectIndex_Run, var_running) << "\nframes=" << *frames << "\n";
            return false;
        }
        if ((driver->Done() || !*started) && !errands->empty() && (!errands->front().waitForTheTape || TapeAtRest())) {
            driver->Target(errands->front().target());
            errands->pop_front();
            *started = true;
        }
        driver->Drive();
        return *frames < 20000;
    };
    record = folder / "puzzles.record";
    const auto values = RunGame(probe);
    EXPECT_EQ(values.at("lamps"), "gggggggg");
    EXPECT_EQ(values.at("program").size() % 2, 0u);
    EXPECT_EQ(values.at("final lamps"), "gggggggg");
    EXPECT_EQ(values.at("has key"), "1") << "program " << values.at("program") << ", tape " << values.at("tape");
    EXPECT_EQ(values.at("running"), "0");
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    EXPECT_EQ(std::filesystem::file_size(record), std::stoul(values.at("frames")) * kInputFrameRecordSize)
        << "every key went in through the window layer, one record a frame";

    // The real executable plays the recording back up to the last switch press: each lamp's spot
    // shows green rather than red (channels compared, not exact colours).
    const int32_t panelFrame = std::stoi(values.at("panel frame"));
    std::filesystem::resize_file(record, uint64_t(panelFrame) * kInputFrameRecordSize);
    const std::filesystem::path capture = folder / "panel.pam";
    const ExecutableRun run = RunExecutableUntil("Frame capture: frame " + std::to_string(panelFrame) + " written to",
                                                 {{"ZOROVE_CAPTURE_FRAME", std::to_string(panelFrame) + ":" + capture.string()}},
                                                 {"-playback", record.string()}, PlaybackLimit(panelFrame));
    ASSERT_TRUE(run.sawLine) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const CapturedFrame window = ReadCapturedFrame(capture);
    std::istringstream spots(values.at("lamp spots"));
    for (int32_t lamp = 1, x, y; spots >> x >> y; ++lamp) {
        const uint32_t pixel = window.At(x, y);  // 0xAABBGGRR
        EXPECT_GT((pixel >> 8) & 0xFF, pixel & 0xFF) << "lamp L" << lamp << " at (" << x << ", " << y << ")";
    }
}
