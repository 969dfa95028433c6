// Rollback's cost on the real game, in-process on the real data.win: once the game has drawn its
// first frame it moves to rm_lab, every instance of the room is flagged managed (the benchmark's
// own step; the game flags none) and the measurement runs inside the frame phase, without drawing. The baseline is
// one plain frame's simulation (UpdateStep); a rollback of N frames loads a saved state, then N
// times simulates a frame, saves the state and checksums it, as the session core does, for N = 1
// and 8 (the core's prediction window). Each reports microseconds per plain frame and per
// rollback, the state's size and the ratio rollback(N) / plain frame (a starting goal: at most 12
// for N = 8, save and restore adding at most half of the simulation's cost).
#include "net/rollback/rollback_sync.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/rollback/rollback_blob.h"

#include "real_game.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kIterations = 200;

void FlagTheRoomManaged()
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        instance->flags |= InstanceFlag_Managed;
}

double Microseconds(Clock::duration time, int64_t count)
{
    return std::chrono::duration<double, std::micro>(time).count() / double(count);
}

void Rollback(benchmark::State& state)
{
    const int64_t frames = state.range(0);
    WithTheLabRunning([&state, frames] {
        FlagTheRoomManaged();
        const std::vector<uint8_t> inputs(4, 0);
        std::vector<uint8_t> saved;
        std::vector<int32_t> ids;
        RollbackBlob_Save(saved, ids, 0, inputs);
        Clock::duration plain{};
        for (int64_t i = 0; i < kIterations; ++i) {
            const Clock::time_point start = Clock::now();
            UpdateStep();
            plain += Clock::now() - start;
        }
        RollbackBlob_Save(saved, ids, 0, inputs);
        Clock::duration rolled{};
        std::vector<uint8_t> state_;
        std::vector<int32_t> stateIds;
        std::vector<uint8_t> loadedInputs(inputs.size());
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            RollbackBlob_Load(saved.data(), int32_t(saved.size()), &ids, loadedInputs,
                              [](const RollbackBlobHeader&) { return true; });
            for (int64_t frame = 0; frame < frames; ++frame) {
                UpdateStep();
                RollbackBlob_Save(state_, stateIds, uint64_t(frame), inputs);
                benchmark::DoNotOptimize(Sync_Checksum(state_.data(), state_.size()));
            }
            rolled += Clock::now() - start;
        }
        const double plainMicroseconds = Microseconds(plain, kIterations);
        const double rollbackMicroseconds = Microseconds(rolled, state.iterations());
        state.counters["plain_frame_us"] = plainMicroseconds;
        state.counters["rollback_us"] = rollbackMicroseconds;
        state.counters["state_bytes"] = double(saved.size());
        state.counters["ratio"] = plainMicroseconds > 0 ? rollbackMicroseconds / plainMicroseconds : 0;
    });
}
BENCHMARK(Rollback)->Arg(1)->Arg(8)->Iterations(kIterations);

}  // namespace
