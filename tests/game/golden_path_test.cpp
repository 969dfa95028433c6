// The golden path: a recorded playthrough from the title to the escape, kept zlib-compressed
// beside this file. scripts/record-golden-path records it again (the disabled test below), steered
// by the route driver: Space through the opening and every page, the gun, the light panel, the
// program its own search finds through the maze, the doors and the pads, the yard, where the player
// meets the first pine cone, takes its hit and shoots it, and the gate.
// The tests play it back in-process and through the real executable.
#include "game/frame_readback.h"
#include "game/route_driver.h"

#include "draw/frame/captured_frame.h"
#include "script/instances/instance_table.h"
#include "shell/input/input_recording.h"
#include "tools/gamedata/real_executable.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::filesystem::path StoredPath = std::filesystem::path(ZOROVE_GAME_TESTS) / "golden_path.record.z";
constexpr const char* RecordAgain = "the game no longer follows the golden path: record it again with scripts/record-golden-path";

constexpr int32_t ExitObject = 36;
constexpr int32_t PineConeObject = 3;
constexpr int32_t DroneObject = 22;
constexpr int32_t FullHeartSprite = 30;
constexpr int32_t YardPineCone = 100101;  // by the fence, on the way west from the lab's door
constexpr int32_t WriteSwitch = 1337;
constexpr int32_t LongestRoute = 12000;  // frames; the route takes far fewer
// The escape's sign: its place in rm_escape, its sprite's origin and size.
constexpr int32_t SignSprite = 29;
constexpr double SignX = 1208, SignY = 320, SignOriginX = 160, SignOriginY = 28;
constexpr int32_t SignWidth = 320, SignHeight = 56;

std::vector<char> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored form: the raw length as 8 bytes, then the zlib stream.
bool Deflate(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::vector<char> raw = ReadBytes(from);
    uLongf length = compressBound(raw.size());
    std::vector<Bytef> packed(length);
    if (compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), Z_BEST_COMPRESSION) != Z_OK) return false;
    std::ofstream out(to, std::ios::binary);
    const uint64_t size = raw.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(length));
    return bool(out);
}

bool Inflate(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::vector<char> packed = ReadBytes(from);
    uint64_t size = 0;
    if (packed.size() < sizeof size) return false;
    std::memcpy(&size, packed.data(), sizeof size);
    if (size % kInputFrameRecordSize != 0 || size > uint64_t(LongestRoute) * kInputFrameRecordSize) return false;
    std::vector<Bytef> raw(size);
    uLongf length = size;
    if (uncompress(raw.data(), &length, reinterpret_cast<const Bytef*>(packed.data() + sizeof size), packed.size() - sizeof size) != Z_OK ||
        length != size)
        return false;
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(size));
    return bool(out);
}


// One walk of the driver with a key pressed at the end: the target, what must hold before it
// starts, and the key.
struct GoldenErrand {
    std::function<CInstance*()> target;
    std::function<bool()> ready = [] { return true; };
    int key = RouteDriver::KeyE;
};

// The opening is over once the lab's script stands at its last step with the box closed.
bool OpeningOver()
{
    CInstance* cutscene = FindInstance(ObjectIndex_Cutscene1);
    const RValue* step = cutscene ? MemberOf(cutscene, var_dialog_seq.id) : nullptr;
    CInstance* box = FindInstance(ObjectIndex_DialogSystem);
    const RValue* visible = box ? MemberOf(box, var_is_visible.id) : nullptr;
    return step && RValueToReal(step) == 8 && visible && !RValueToBool(visible);
}

// The route, one errand at a time: the gun, the light panel, through the first door onto the pad
// that restores the power;
// then the program its search finds, run, the second door and the lab's exit; then, in the yard,
// Space once the first pine cone touches the player (its hit lands on contact, and the ball, made
// on the side the player walked, starts inside it), and the gate. Writes each room change with its
// frame, and ends 30 frames into the escape.
GameProbe GoldenRoute()
{
    enum class Phase { Opening, Panel, Program, Lab, Yard, Escape };
    auto driver = std::make_shared<RouteDriver>();
    auto errands = std::make_shared<std::deque<GoldenErrand>>();
    auto frames = std::make_shared<int32_t>(0);
    auto phase = std::make_shared<Phase>(Phase::Opening);
    auto escaped = std::make_shared<int32_t>(0);
    auto walking = std::make_shared<bool>(false);  // the driver has had a target
    const auto switchNumbered = [](double number) { return [number] { return FindInstance(NotSwitchObject, &var_switch_number, number); }; };
    const auto tapeAtRest = [] { return TapeAtRest(); };
    return [=](int32_t, std::ostream& lines) {
        ++*frames;
        const bool inLab = CurrentRoomIndex == Room_FindByName("rm_lab");
        if (*phase == Phase::Opening && inLab && OpeningOver()) {
            errands->push_back({[] { return FindInstance(GunObject); }});
            for (double number : {1, 2, 4, 6, 7}) errands->push_back({switchNumbered(number)});
            errands->push_back({[] { return FindWithText(var_pad_name, "puzzle2"); }, [] { return LampsText() == "gggggggg"; }});
            *phase = Phase::Panel;
        }
        if (*phase == Phase::Panel && errands->empty() && driver->Done() && TapeAtRest()) {
            const std::string program = ShortestProgram();
            lines << "program=" << program << "\n";
            for (char cell : program) {
                if (cell == '1') errands->push_back({switchNumbered(WriteSwitch), tapeAtRest});
                errands->push_back({[] { return FindInstance(ButtonRightObject); }, tapeAtRest});
            }
            for (size_t i = 0; i < program.size(); ++i) errands->push_back({[] { return FindInstance(ButtonLeftObject); }, tapeAtRest});
            errands->push_back({[] { return FindInstance(ObjectIndex_Run); }, tapeAtRest});
            errands->push_back({[] { return FindInstance(ExitObject); },
                                [] { return ObjectNumber(ObjectIndex_Robot, var_has_key) != 0 && ObjectNumber(ObjectIndex_Run, var_running) == 0; }});
            *phase = Phase::Program;
        }
        if (*phase == Phase::Program && CurrentRoomIndex == Room_FindByName("rm_outside")) {
            errands->clear();
            errands->push_back({.target = [] { return Instance_FindById(YardPineCone); }, .key = RouteDriver::KeySpace});
            errands->push_back({[] { return FindInstance(ExitObject); }});
            *phase = Phase::Yard;
        }
        if (*phase == Phase::Yard && CurrentRoomIndex == Room_FindByName("rm_escape")) *phase = Phase::Escape;
        if (*phase == Phase::Escape) {
            driver->Target(nullptr);
            driver->Drive();
            return ++*escaped < 30;
        }
        if ((driver->Done() || !*walking) && !errands->empty() && errands->front().ready()) {
            *walking = true;
            CInstance* target = errands->front().target();
            driver->Target(target, errands->front().key);
            errands->pop_front();
        }
        driver->Drive();
        return *frames < LongestRoute;
    };
}

// The doors' `locked`, in the room's order, as 0 and 1.
std::string DoorsLocked()
{
    std::string locked;
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->depthNext) {
        const RValue* value = i->objectIndex == ObjectIndex_Door ? MemberOf(i, var_locked.id) : nullptr;
        if (value) locked += std::string(locked.empty() ? "" : " ") + (RValueToBool(value) ? "1" : "0");
    }
    return locked;
}

// Some enemy of the room has fewer hit points than it started with.
bool AnEnemyIsHurt()
{
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->depthNext) {
        if (i->objectIndex != PineConeObject && i->objectIndex != DroneObject) continue;
        const RValue* hp = MemberOf(i, var_hp.id);
        const RValue* full = MemberOf(i, var_original_hp.id);
        if (hp && full && RValueToReal(hp) < RValueToReal(full)) return true;
    }
    return false;
}

// What the tests read of a run along the route: the rooms in the order entered; the lab's lamps,
// the robot's key and the doors' locks as the lab is left; whether an enemy was hurt in the yard;
// the player's lowest health on the way; its health and gun in the escape.
GameProbe WatchTheRoute(GameProbe inner)
{
    auto room = std::make_shared<int32_t>(-1);
    auto frames = std::make_shared<int32_t>(0);
    auto rooms = std::make_shared<std::string>();
    auto lamps = std::make_shared<std::string>();
    auto doors = std::make_shared<std::string>();
    auto key = std::make_shared<double>(0);
    auto lowest = std::make_shared<double>(std::numeric_limits<double>::infinity());
    auto enemyHurt = std::make_shared<bool>(false);
    return [=](int32_t frame, std::ostream& lines) {
        ++*frames;
        if (CurrentRoomIndex != *room) {
            if (*room == Room_FindByName("rm_lab")) {
                lines << "lamps leaving the lab=" << *lamps << "\nkey leaving the lab=" << *key << "\ndoors locked leaving the lab=" << *doors
                      << "\n";
            }
            *room = CurrentRoomIndex;
            *rooms += std::string(rooms->empty() ? "" : " ") + Room_GetName(CurrentRoomIndex);
            lines << "rooms=" << *rooms << "\nroom frame " << Room_GetName(CurrentRoomIndex) << "=" << *frames << "\n";
        }
        if (CurrentRoomIndex == Room_FindByName("rm_lab") && FindInstance(ObjectIndex_Robot) != nullptr) {
            *lamps = LampsText();
            *key = ObjectNumber(ObjectIndex_Robot, var_has_key);
            *doors = DoorsLocked();
        }
        if (CurrentRoomIndex == Room_FindByName("rm_outside") && !*enemyHurt && AnEnemyIsHurt()) {
            *enemyHurt = true;
            lines << "enemy hurt in the yard=1\n";
        }
        if (CurrentRoomIndex >= Room_FindByName("rm_lab") && FindInstance(ObjectIndex_Player) != nullptr &&
            PlayerNumber(var_hp) < *lowest) {
            *lowest = PlayerNumber(var_hp);
            lines << "lowest hp=" << *lowest << "\n";
        }
        if (CurrentRoomIndex == Room_FindByName("rm_escape") && FindInstance(ObjectIndex_Player) != nullptr) {
            lines << "hp=" << PlayerNumber(var_hp) << "\nweapon=" << PlayerNumber(var_weapon_equipped) << "\nframes=" << *frames << "\n";
            const auto [cameraX, cameraY] = CameraPosition();
            CInstance* player = FindInstance(ObjectIndex_Player);
            lines << "sign spot=" << SignX - SignOriginX - cameraX << " " << SignY - SignOriginY - cameraY << "\nplayer spot=" << player->x - cameraX
                  << " " << player->y - cameraY << "\n";
        }
        return inner(frame, lines);
    };
}

// What the route does: the rooms in the game's order, the lab left solved with both doors
// unlocked, an enemy of the yard hurt, the player hurt on the way and alive in the escape, armed.
void ExpectTheRoute(const std::map<std::string, std::string>& values)
{
    EXPECT_EQ(values.at("rooms"), "rm_title rm_intro_1 rm_intro_2 rm_intro_3 rm_lab rm_outside rm_escape") << RecordAgain;
    ASSERT_TRUE(values.contains("hp")) << RecordAgain;
    EXPECT_EQ(values.at("lamps leaving the lab"), "gggggggg");
    EXPECT_EQ(values.at("key leaving the lab"), "1");
    EXPECT_EQ(values.at("doors locked leaving the lab"), "0 0");
    EXPECT_TRUE(values.contains("enemy hurt in the yard")) << RecordAgain;
    EXPECT_LT(std::stod(values.at("lowest hp")), 5) << "the route takes a hit";
    EXPECT_GT(std::stod(values.at("hp")), 0);
    EXPECT_EQ(values.at("weapon"), "1");
}

}  // namespace

// Records the golden path again into golden_path.record.z beside this file: run by
// scripts/record-golden-path, never by ctest.
TEST_F(GameRun, DISABLED_RecordTheGoldenPath)
{
    record = folder / "golden.record";
    const auto values = RunGame(WatchTheRoute(GoldenRoute()));
    for (const auto& [key, value] : values) std::cout << key << "=" << value << "\n";
    std::cout << Read("probe.txt");
    ASSERT_TRUE(values.contains("hp")) << "the route did not reach the escape\n" << Output();
    ExpectTheRoute(values);
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    ASSERT_TRUE(Deflate(record, StoredPath));
    std::cout << "golden path: " << std::stoi(values.at("frames")) << " frames, " << std::filesystem::file_size(StoredPath)
              << " bytes stored in " << StoredPath << "\n";
}

// The stored path through the real executable, as a player's keys, captured at its end; then the
// same path in-process, where the route does what ExpectTheRoute asks, and the real executable's
// capture shows the escape's sign whole, every opaque texel of it where the in-process run places
// it, and as many full hearts as the player has whole hit points left.
TEST_F(GameRun, TheGoldenPathPlaysFromTheTitleToTheEscape)
{
    playback = folder / "golden.record";
    ASSERT_TRUE(Inflate(StoredPath, playback)) << StoredPath;
    const int32_t recorded = int32_t(std::filesystem::file_size(playback) / kInputFrameRecordSize);

    // Captured a few frames before the recording ends, inside the escape's last 30 frames.
    const int32_t captured = recorded - 10;
    const std::filesystem::path capture = folder / "escape.pam";
    // The executable plays once, in the parent: the in-process run's child finds its capture in
    // the folder they share.
    if (!InRunnerChild()) {
        const ExecutableRun run = RunExecutableUntil("Frame capture: frame " + std::to_string(captured) + " written to",
                                                     {{"ZOROVE_CAPTURE_FRAME", std::to_string(captured) + ":" + capture.string()}},
                                                     {"-playback", playback.string()}, PlaybackLimit(captured));
        ASSERT_TRUE(run.sawLine) << run.output;
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    }

    const auto values = RunGame(WatchTheRoute([recorded, capture](int32_t frame, std::ostream& lines) {
        if (frame < recorded) return true;
        const CapturedFrame window = ReadCapturedFrame(capture);
        const auto [cameraX, cameraY] = CameraPosition();
        CInstance* player = FindInstance(ObjectIndex_Player);
        if (player == nullptr) return false;
        const int32_t left = int32_t(SignX - SignOriginX - cameraX), top = int32_t(SignY - SignOriginY - cameraY);
        const bool inside = left >= 0 && top >= 0 && left + SignWidth <= window.width && top + SignHeight <= window.height;
        int32_t compared = 0;
        const bool shown = inside && ShowsFrame(window, SignSprite, 0, left, top, nullptr, &compared);
        lines << "capture size=" << window.width << "x" << window.height << "\nsign inside the window=" << inside << "\nsign shown=" << shown
              << "\nsign texels=" << compared << "\nsign opaque texels=" << OpaqueTexels(SignSprite, 0) << "\n";
        int32_t hearts = 0;
        while (hearts < 5 && ShowsAFrameOf(window, FullHeartSprite, 1 + 16 * hearts, 1)) ++hearts;
        lines << "full hearts shown=" << hearts << "\n";
        return false;
    }));
    ExpectTheRoute(values);
    EXPECT_EQ(values.at("full hearts shown"), std::to_string(int32_t(std::floor(std::stod(values.at("hp"))))))
        << "the hearts show the health the route ends with";
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    EXPECT_EQ(values.at("capture size"), "688x387");
    ASSERT_EQ(values.at("sign inside the window"), "1") << "at " << values.at("sign spot");
    EXPECT_EQ(values.at("sign shown"), "1") << "at " << values.at("sign spot") << ", the player at " << values.at("player spot");
    EXPECT_EQ(values.at("sign texels"), values.at("sign opaque texels")) << "every letter of the sign was compared";
    EXPECT_GT(std::stoi(values.at("sign texels")), 0);
}
