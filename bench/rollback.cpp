// Rollback's cost on the real game, in-process on the real data.win: once the game has drawn its
// first frame it moves to rm_lab, every instance of the room is flagged managed (the benchmark's
// own step; the game flags none) and the measurement runs inside the frame phase, without drawing. The baseline is
// one plain frame's simulation (UpdateStep); a rollback of N frames loads a saved state, then N
// times simulates a frame, saves the state and checksums it, as the session core does, for N = 1
// and 8 (the core's prediction window). Each reports microseconds per plain frame and per
// rollback, the state's size and the ratio rollback(N) / plain frame from paired rounds (a starting
// goal: at most 12 for N = 8, save and restore adding at most half of the simulation's cost), and,
// from rollbacks of their own after the rounds, a rollback's time split into loading, simulating,
// saving and checksumming.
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

// Where a rollback's time goes, summed over the rollbacks of the split.
struct RollbackParts {
    double load = 0;
    double simulate = 0;
    double save = 0;
    double checksum = 0;
    int64_t rollbacks = 0;
};

// Rollbacks of `frames` frames from the state in `saved`: a load, then each frame simulated, saved
// and checksummed. Reading the process's CPU clock is a system call of about 3 microseconds here,
// which is why the rounds time a run of rollbacks whole, and only the split laps each part.
class Rollbacks {
public:
    Rollbacks(int64_t frames, const std::vector<uint8_t>& saved, const std::vector<int32_t>& ids, const std::vector<uint8_t>& inputs)
        : frames_(frames), saved_(saved), ids_(ids), inputs_(inputs), loadedInputs_(inputs.size())
    {
    }

    void Run()
    {
        Load();
        for (int64_t frame = 0; frame < frames_; ++frame) {
            UpdateStep();
            Save(frame);
            Checksum();
        }
    }

    void RunSplit(RollbackParts& parts)
    {
        double at = CpuSeconds();
        const auto lap = [&at](double& part) {
            const double now = CpuSeconds();
            part += now - at;
            at = now;
        };
        Load();
        lap(parts.load);
        for (int64_t frame = 0; frame < frames_; ++frame) {
            UpdateStep();
            lap(parts.simulate);
            Save(frame);
            lap(parts.save);
            Checksum();
            lap(parts.checksum);
        }
        ++parts.rollbacks;
    }

    bool Load()
    {
        return RollbackBlob_Load(saved_.data(), int32_t(saved_.size()), &ids_, loadedInputs_, [](const RollbackBlobHeader&) { return true; });
    }

private:
    void Save(int64_t frame) { RollbackBlob_Save(state_, stateIds_, uint64_t(frame), inputs_); }
    void Checksum() { benchmark::DoNotOptimize(Sync_Checksum(state_.data(), state_.size())); }

    int64_t frames_;
    const std::vector<uint8_t>& saved_;
    const std::vector<int32_t>& ids_;
    const std::vector<uint8_t>& inputs_;
    std::vector<uint8_t> loadedInputs_;
    std::vector<uint8_t> state_;
    std::vector<int32_t> stateIds_;
};

constexpr int kSplitRollbacks = 200;

void Rollback(benchmark::State& state)
{
    const int64_t frames = state.range(0);
    WithTheLabRunning([&state, frames] {
        FlagTheRoomManaged();
        const std::vector<uint8_t> inputs(4, 0);
        std::vector<uint8_t> saved;
        std::vector<int32_t> ids;
        RollbackBlob_Save(saved, ids, 0, inputs);
        Rollbacks rollbacks(frames, saved, ids, inputs);
        if (!rollbacks.Load()) return state.SkipWithError("the saved state does not load");
        const PairedSide rolledBack = Timed([&rollbacks](int64_t count) {
            for (int64_t i = 0; i < count; ++i) rollbacks.Run();
        });
        const PairedSide plainFrames = Timed([](int64_t count) {
            for (int64_t i = 0; i < count; ++i) UpdateStep();
        });
        const PairedTimes times = PairedRoundsOf(state, rolledBack, plainFrames);
        ReportSideTime(state, "rollback_us", times.a, 1e6);
        ReportSideTime(state, "plain_frame_us", times.b, 1e6);
        state.counters["state_bytes"] = double(saved.size());
        ReportSpread(state, "ratio", RatioSpread(times.a, times.b));
        RollbackParts parts;
        for (int i = 0; i < kSplitRollbacks; ++i) rollbacks.RunSplit(parts);
        const double perRollback = 1e6 / double(parts.rollbacks);
        state.counters["load_us"] = parts.load * perRollback;
        state.counters["simulate_us"] = parts.simulate * perRollback;
        state.counters["save_us"] = parts.save * perRollback;
        state.counters["checksum_us"] = parts.checksum * perRollback;
    });
}
BENCHMARK(Rollback)->Arg(1)->Arg(8)->Iterations(1);

}  // namespace
