// Allocation and free throughput of the memory manager beside the C library's malloc, on one and
// four threads, for pooled sizes and for large blocks. Each pair of lines shows the manager first,
// then malloc, under the same workload. operator new is the manager's in this whole program, so
// both sides are called by name.
#include "core/memory/memory_manager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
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

struct Manager {
    static constexpr const char* kName = "manager";
    static void* Alloc(uint64_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* block) { MemoryManager_Free(block); }
};

struct CLibrary {
    static constexpr const char* kName = "malloc";
    static void* Alloc(uint64_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

template <typename Allocator>
void AllocateAndFree(benchmark::State& state, const Workload* workload)
{
    std::vector<void*> blocks(kBatch);
    size_t next = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = Allocator::Alloc(workload->sizes[next++ % workload->sizes.size()]);
            *static_cast<volatile char*>(block) = 1;
        }
        for (void* block : blocks) Allocator::Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template <typename Allocator>
void Register(const Workload& workload, int threads)
{
    std::string name = std::string(workload.name) + "/" + Allocator::kName;
    benchmark::RegisterBenchmark(name.c_str(), AllocateAndFree<Allocator>, &workload)->Threads(threads)->UseRealTime();
}

const bool registered = [] {
    for (const Workload& workload : kWorkloads) {
        for (int threads : {1, 4}) {
            Register<Manager>(workload, threads);
            Register<CLibrary>(workload, threads);
        }
    }
    return true;
}();

}  // namespace
