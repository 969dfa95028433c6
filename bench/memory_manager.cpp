// Allocation and free throughput of the memory manager beside the C library's malloc, on one and
// four threads, for pooled sizes and for large blocks. Both sides run in every iteration, one
// batch each, so that a change of load hits both alike; the counters give each side's time per
// block and malloc_over_manager, malloc's time over ours (at least 1 means the manager is faster).
// With four threads every thread runs the same side at the same time, so the manager's one lock
// sees four threads at once. operator new is the manager's in this whole program, so both sides
// are called by name.
#include "core/memory/memory_manager.h"
#include "platform/system/c_heap.h"

#include <benchmark/benchmark.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Workload {
    const char* name;
    std::vector<uint64_t> sizes;  // cycled through, one block each
};

const Workload kWorkloads[] = {
    {"small_pooled", {8, 16, 24, 48, 64, 100, 128, 200, 256, 400, 512}},
    {"pool_16384", {16384}},
    {"large_1k_to_64k", {600, 1024, 3000, 8192, 20000, 65536}},
};

constexpr int kBatch = 256;  // blocks held at once before they are freed
constexpr int kRounds = 16;  // batches per side and iteration

struct Manager {
    static void* Alloc(uint64_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* block) { MemoryManager_Free(block); }
};

struct CLibrary {
    static void* Alloc(uint64_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

template <typename Allocator>
double TimeRounds(std::vector<void*>& blocks, const Workload& workload, size_t& next)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (void*& block : blocks) {
            block = Allocator::Alloc(workload.sizes[next]);
            next = next + 1 == workload.sizes.size() ? 0 : next + 1;
            *static_cast<volatile char*>(block) = 1;
        }
        for (void* block : blocks) Allocator::Free(block);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `sides` lines the threads of the run up before each side's turn.
void AgainstMalloc(benchmark::State& state, const Workload* workload, std::barrier<>* sides)
{
    std::vector<void*> blocks(kBatch);
    size_t next = static_cast<size_t>(state.thread_index()) % workload->sizes.size();
    double manager = 0;
    double malloc = 0;
    for (auto _ : state) {
        sides->arrive_and_wait();
        manager += TimeRounds<Manager>(blocks, *workload, next);
        sides->arrive_and_wait();
        malloc += TimeRounds<CLibrary>(blocks, *workload, next);
    }
    const double blocksMade = double(state.iterations()) * kRounds * kBatch;
    state.SetItemsProcessed(int64_t(blocksMade));
    state.counters["manager_ns"] = benchmark::Counter(manager * 1e9 / blocksMade, benchmark::Counter::kAvgThreads);
    state.counters["malloc_ns"] = benchmark::Counter(malloc * 1e9 / blocksMade, benchmark::Counter::kAvgThreads);
    state.counters["malloc_over_manager"] = benchmark::Counter(manager > 0 ? malloc / manager : 0, benchmark::Counter::kAvgThreads);
}

const bool registered = [] {
    // The runner always runs more threads than the one allocating (the collector's, the audio
    // mixer's), and the C library takes cheaper paths, without its locks, until a process starts
    // its first thread; it never goes back to them, so one thread started here is enough.
    std::thread([] {}).join();
    // The C heap as the runner settles it before anything else: by default the C library hands the
    // top of its heap back to the system whenever a batch's blocks are freed, so every batch would
    // map its pages again, and both sides' times (microseconds a block) would be the kernel's.
    CHeap_SettleForTheRunner();
    for (const Workload& workload : kWorkloads) {
        for (int threads : {1, 4}) {
            const std::string name = std::string(workload.name) + "/against_malloc";
            auto* sides = new std::barrier<>(threads);  // kept for the whole program, as the registration is
            benchmark::RegisterBenchmark(name.c_str(), AgainstMalloc, &workload, sides)->Threads(threads)->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
