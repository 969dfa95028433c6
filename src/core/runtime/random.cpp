#include "core/runtime/random.h"

bool Rollback_SeedLock = false;

namespace {

constexpr uint32_t kTemperingMask = 0xDA442D24u;

constexpr RandomSnapshot SeededState(uint32_t seed)
{
    RandomSnapshot seeded{};
    uint32_t x = seed;
    for (uint32_t& word : seeded.state) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    seeded.seed = seed;
    return seeded;
}

// Seeded at compile time so the generator is ready before any static initialiser draws from it.
constinit RandomSnapshot generator = SeededState(0);

}  // namespace

void Random_SetSeed(uint32_t seed) { generator = SeededState(seed); }

uint32_t Random_Next32()
{
    uint32_t* s = generator.state;
    uint32_t i = generator.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    uint32_t n = b ^ c;
    s[i] = n;
    uint32_t d = n ^ ((n << 5) & kTemperingMask);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    generator.index = i;
    return s[i];
}

int32_t Random_IntBelow(int32_t n)
{
    // |n| in unsigned arithmetic, so INT32_MIN gives 2^31 rather than overflowing.
    uint32_t bound = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t value = Random_Next32();
    return bound == 0 ? 0 : static_cast<int32_t>(value % bound);
}

uint64_t Random_Uint64Below(uint64_t bound)
{
    const uint64_t low = Random_Next32();
    const uint64_t high = Random_Next32() & 0x7FFFFFFFu;
    const uint64_t r = (high << 32) | low;
    return bound == 0 ? r : r % bound;
}

int64_t Random_Int64Below(int64_t n)
{
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // n = 0 still draws, so replays stay in step, and gives 0. The value is below 2^63.
    const auto value = static_cast<int64_t>(Random_Uint64Below(magnitude == 0 ? 1 : magnitude));
    return n < 0 ? -value : value;
}

double Random_Real(double x) { return Random_Next32() * (1.0 / 4294967296.0) * x; }

void Random_SaveState(RandomSnapshot* snapshot) { *snapshot = generator; }

void Random_RestoreState(const RandomSnapshot* snapshot)
{
    generator = *snapshot;
    // Snapshots also come back from recorded input files; an index past 15 would index outside the state.
    generator.index &= 15;
}
