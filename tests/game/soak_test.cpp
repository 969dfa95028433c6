// The soak run, started by scripts/soak and never by ctest: the real game for a given time on the
// fake frame clock, driven by seeded random keys (arrows, W/A/S/D, Space, E held for random spans,
// and P only in pairs so the game is not left paused) while the probe moves it through every room
// in turn, lets the player die on every other lap (so the death screen and game_restart run) and
// restarts after each lap. Every 600 frames it writes the heap in use; a heap that keeps growing
// after the first lap fails the run. The keys go in through the window layer rather than a frame
// file: a frame file of 30 minutes would be 555 MB.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/runtime/runner_state.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "shell/input/win_input.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The sanitizer's count of the bytes its allocator has handed out and not had back; its header
// does not come with every compiler, so it is declared here, weak, for the builds without it.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

constexpr int32_t FramesPerMinute = 60 * 60;
constexpr int32_t HeapEvery = 600;
constexpr int32_t RoomFrames = 300;            // each room of a lap
constexpr int32_t LongestDeath = 1200;         // then the restart is forced
constexpr int64_t HeapMargin = 8 * 1024 * 1024;  // above the measured lap-to-lap noise

// The live heap: the sanitizer's count under its build, the C library's bytes in use otherwise.
int64_t HeapInUse()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr) return int64_t(__sanitizer_get_current_allocated_bytes());
    return int64_t(mallinfo2().uordblks);
}

// The pause screen deactivates the persistent player, and a room's end carries only active
// instances on, so a room left while paused would go on without the player; the game itself never
// leaves a room while paused, so neither does the probe.
bool GamePaused()
{
    return FindInstance(ObjectIndex_Pause) != nullptr && ObjectNumber(ObjectIndex_Pause, var_pause) != 0;
}

int32_t Setting(const char* name, int32_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

// The seeded keys: one or two held at a time for 5 to 60 frames; P pressed once and again 30 to
// 120 frames later.
class RandomKeys {
public:
    explicit RandomKeys(uint32_t seed) : random_(seed) {}

    void Frame()
    {
        if (pauseAgain_ > 0 && --pauseAgain_ == 0) Tap(PauseKey);
        if (tapped_ >= 0) {
            WinInput_KeyUp(tapped_, 0);
            tapped_ = -1;
        }
        if (--left_ > 0) return;
        for (int key : held_) WinInput_KeyUp(key, 0);
        held_.clear();
        if (pauseAgain_ == 0 && Chance(60)) {
            Tap(PauseKey);
            pauseAgain_ = Between(30, 120);
        }
        const int count = Between(1, 2);
        for (int i = 0; i < count; ++i) {
            const int key = Keys[Between(0, int(std::size(Keys)) - 1)];
            if (std::find(held_.begin(), held_.end(), key) != held_.end()) continue;
            WinInput_KeyDown(key, 0, false);
            held_.push_back(key);
        }
        left_ = Between(5, 60);
    }

private:
    static constexpr int PauseKey = 80;
    static constexpr int Keys[] = {37, 38, 39, 40, 87, 65, 83, 68, 32, 69};

    int Between(int least, int most) { return std::uniform_int_distribution<int>(least, most)(random_); }
    bool Chance(int oneIn) { return Between(1, oneIn) == 1; }
    void Tap(int key)
    {
        WinInput_KeyDown(key, 0, false);
        tapped_ = key;
    }

    std::mt19937 random_;
    std::vector<int> held_;
    int left_ = 0;
    int tapped_ = -1;
    int pauseAgain_ = 0;
};

}  // namespace

TEST_F(GameRun, DISABLED_SoakThroughEveryRoomLapAfterLap)
{
    const int32_t frames = Setting("ZOROVE_SOAK_MINUTES", 1) * FramesPerMinute;
    auto keys = std::make_shared<RandomKeys>(uint32_t(Setting("ZOROVE_SOAK_SEED", 1)));
    auto lap = std::make_shared<int32_t>(1);
    auto inRoom = std::make_shared<int32_t>(0);
    auto room = std::make_shared<int32_t>(0);
    auto dying = std::make_shared<int32_t>(0);
    const auto values = RunGame([=](int32_t frame, std::ostream& lines) {
        keys->Frame();
        if (CurrentRoomIndex != *room) {
            if (CurrentRoomIndex == 0 && *room != 0) ++*lap;  // restarted, after a death or a lap
            *room = CurrentRoomIndex;
            *inRoom = 0;
            *dying = 0;
        }
        ++*inRoom;
        if (CurrentRoomIndex == Room_FindByName("rm_lab")) BringTheLabIntoPlay();
        if (*dying > 0) {
            if (++*dying > LongestDeath) PendingRoomCode = RoomCode_Restart;
        } else if (*lap % 2 == 0 && CurrentRoomIndex == Room_FindByName("rm_outside") && *inRoom == RoomFrames / 2 &&
                   FindInstance(ObjectIndex_Player) != nullptr) {
            DamageThePlayer(PlayerNumber(var_hp));
            *dying = 1;
        } else if (*inRoom >= RoomFrames && !GamePaused()) {
            PendingRoomCode = CurrentRoomIndex + 1 < Room_Count() ? CurrentRoomIndex + 1 : RoomCode_Restart;
        }
        if (frame % HeapEvery == 0) lines << "heap " << frame << "=" << *lap << " " << HeapInUse() << "\n";
        return frame < frames;
    });
    // The series in frame order, and each lap's peak.
    std::vector<std::pair<int32_t, std::pair<int32_t, int64_t>>> series;
    for (const auto& [key, value] : values) {
        if (key.rfind("heap ", 0) != 0) continue;
        std::istringstream fields(value);
        int32_t at = std::stoi(key.substr(5)), lapNumber = 0;
        int64_t bytes = 0;
        fields >> lapNumber >> bytes;
        series.push_back({at, {lapNumber, bytes}});
    }
    std::sort(series.begin(), series.end());
    std::map<int32_t, int64_t> peaks;
    for (const auto& [at, sample] : series) {
        std::cout << "heap frame " << at << " lap " << sample.first << " bytes " << sample.second << "\n";
        peaks[sample.first] = std::max(peaks[sample.first], sample.second);
    }
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    ASSERT_FALSE(peaks.empty());
    const int64_t first = peaks.begin()->second;
    for (const auto& [lapNumber, peak] : peaks) {
        std::cout << "lap " << lapNumber << " peak " << peak << "\n";
        if (lapNumber > peaks.begin()->first) {
            EXPECT_LE(peak, first + HeapMargin) << "lap " << lapNumber << " holds more than the first";
        }
    }
}
