// Rollback's cost on the real game, in-process on the real data.win: once the game has drawn its
// first frame it moves to rm_lab, every instance of the room is flagged managed (the benchmark's
// own step; the game flags none) and the measurement runs inside the frame phase, without drawing. The baseline is
// one plain frame's simulation (UpdateStep); a rollback of N frames loads a saved state, then N
// times simulates a frame, saves the state and checksums it, as the session core does, for N = 1
// and 8 (the core's prediction window). Each reports microseconds per plain frame and per
// rollback, the state's size and the ratio rollback(N) / plain frame from paired rounds (a starting
// goal: at most 12 for N = 8, save and restore adding at most half of the simulation's cost), and
// a rollback's time split into loading, simulating, saving and checksumming.
#include "net/rollback/rollback_sync.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/rollback/rollback_blob.h"

#include "real_game.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void FlagTheRoomManaged()
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        instance->flags |= InstanceFlag_Managed;
}

// Where a rollback's time goes, summed over every rollback of the rounds.
struct RollbackParts {
    double load = 0;
    double simulate = 0;
    double save = 0;
    double checksum = 0;
    int64_t rollbacks = 0;
};

void Rollback(benchmark::State& state)
{
    const int64_t frames = state.range(0);
    WithTheLabRunning([&state, frames] {
        FlagTheRoomManaged();
        const std::vector<uint8_t> inputs(4, 0);
        std::vector<uint8_t> saved;
        std::vector<int32_t> ids;
        RollbackBlob_Save(saved, ids, 0, inputs);
        std::vector<uint8_t> state_;
        std::vector<int32_t> stateIds;
        std::vector<uint8_t> loadedInputs(inputs.size());
        RollbackParts parts;
        const PairedSide rollbacks = [&](int64_t count) {
            double total = 0;
            for (int64_t i = 0; i < count; ++i) {
                double at = CpuSeconds();
                const double start = at;
                const auto lap = [&at](double& part) {
                    const double now = CpuSeconds();
                    part += now - at;
                    at = now;
                };
                RollbackBlob_Load(saved.data(), int32_t(saved.size()), &ids, loadedInputs,
                                  [](const RollbackBlobHeader&) { return true; });
                lap(parts.load);
                for (int64_t frame = 0; frame < frames; ++frame) {
                    UpdateStep();
                    lap(parts.simulate);
                    RollbackBlob_Save(state_, stateIds, uint64_t(frame), inputs);
                    lap(parts.save);
                    benchmark::DoNotOptimize(Sync_Checksum(state_.data(), state_.size()));
                    lap(parts.checksum);
                }
                total += at - start;
                ++parts.rollbacks;
            }
            return total;
        };
        const PairedSide plainFrames = Timed([](int64_t count) {
            for (int64_t i = 0; i < count; ++i) UpdateStep();
        });
        const PairedTimes times = PairedRoundsOf(state, rollbacks, plainFrames);
        ReportSideTime(state, "rollback_us", times.a, 1e6);
        ReportSideTime(state, "plain_frame_us", times.b, 1e6);
        state.counters["state_bytes"] = double(saved.size());
        ReportSpread(state, "ratio", RatioSpread(times.a, times.b));
        const double perRollback = 1e6 / double(parts.rollbacks);
        state.counters["load_us"] = parts.load * perRollback;
        state.counters["simulate_us"] = parts.simulate * perRollback;
        state.counters["save_us"] = parts.save * perRollback;
        state.counters["checksum_us"] = parts.checksum * perRollback;
    });
}
BENCHMARK(Rollback)->Arg(1)->Arg(8)->Iterations(1);

}  // namespace
