// What the ring of vertex buffers and the batch's memory keep across frames, on the recording
// device: seeded random frames of reservations of every size, each served whole, with the ring's
// buffers (counted from what the device made and destroyed) at every frame's end within the
// budget of the recent frames' need, and the batch's memory within its kept size; and no buffer
// made again by a game whose frames repeat.
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPointBytes = sizeof(ColourVertex);

// One reservation, flushed alone: points of `bytes`, or a fan of that many bytes of vertices.
struct RingRequest {
    uint32_t bytes;
    bool fan;
    uint32_t Vertices() const { return bytes / kPointBytes; }
    // What its draw reads from the ring: a fan is drawn as its triangle list.
    uint64_t DrawnBytes() const { return fan ? uint64_t(Vertices() - 2) * 3 * kPointBytes : uint64_t(bytes); }
};
using RingFrame = std::vector<RingRequest>;

// Sizes spread evenly over their logarithm, from a vertex to `largest` bytes, whole vertices.
uint32_t SpreadSize(std::mt19937& random, uint32_t largest)
{
    std::uniform_real_distribution<double> exponent(std::log2(double(kPointBytes)), std::log2(double(largest)));
    return std::max(uint32_t(std::exp2(exponent(random))) / kPointBytes, 3u) * kPointBytes;
}

RingFrame RandomFrame(std::mt19937& random)
{
    RingFrame frame(std::uniform_int_distribution<int>(0, 5)(random));
    for (RingRequest& request : frame) {
        request.fan = random() % 4 == 0;
        request.bytes = SpreadSize(random, request.fan ? kVertexRingBufferBytes : 4 * kVertexRingBufferBytes);
    }
    return frame;
}

struct RingCase {
    const char* what;
    std::vector<RingFrame> frames;
    size_t quietFrom;  // from this frame on no vertex buffer may be made
};

std::vector<RingCase> RingCases()
{
    std::vector<RingCase> cases;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        RingCase mixed{"seeded random frames", {}, SIZE_MAX};
        for (int frame = 0; frame < 240; ++frame) mixed.frames.push_back(RandomFrame(random));
        cases.push_back(mixed);
        // A game whose frames repeat a pattern settles: after a second of it, nothing is made.
        RingCase steady{"a repeated frame", {}, 2 * kVertexRingNeedFrames};
        RingFrame pattern = RandomFrame(random);
        pattern.push_back({SpreadSize(random, 2 * kVertexRingBufferBytes), false});
        steady.frames.assign(3 * kVertexRingNeedFrames, pattern);
        cases.push_back(steady);
    }
    RingCase growing{"requests each a vertex larger than the last", {}, SIZE_MAX};
    for (uint32_t frame = 0; frame < 200; ++frame)
        growing.frames.push_back({{kVertexRingBufferBytes + frame * kPointBytes, false}});
    cases.push_back(growing);
    RingCase huge{"one huge draw and a fan, then ordinary frames", {{{64 * kVertexRingBufferBytes, false}},
                  {{16 * kVertexRingBufferBytes, true}}}, SIZE_MAX};
    huge.frames.insert(huge.frames.end(), 2 * kVertexRingNeedFrames, {{4096, false}, {480, true}});
    cases.push_back(huge);
    return cases;
}

class VertexRingBounds : public RecordingGraphics {
protected:
    // The bytes of the dynamic vertex buffers alive on the device, as its log has told them.
    void ReadBuffers(int* made)
    {
        for (const std::string& line : Log()) {
            char id[32];
            unsigned bytes = 0;
            const bool ringBuffer = line.ends_with(" usage=dynamic bind=0x1");
            if (ringBuffer && std::sscanf(line.c_str(), "CreateBuffer %31s bytes=%u", id, &bytes) == 2) {
                live_[id] = bytes;
                ++*made;
            } else if (std::sscanf(line.c_str(), "Destroy %31s", id) == 1) {
                live_.erase(id);
            }
        }
        ClearLog();
    }

    uint64_t LiveBytes() const
    {
        uint64_t bytes = 0;
        for (const auto& [id, size] : live_) bytes += size;
        return bytes;
    }

    std::map<std::string, uint32_t> live_;
};

TEST_F(VertexRingBounds, TheRingAndTheBatchMemoryKeepOnlyWhatTheRecentFramesNeed)
{
    for (const RingCase& c : RingCases()) {
        // Each case on a device of its own, the ring empty and without history.
        StartWith(GpuRecordingOptions{});
        live_.clear();
        std::deque<uint64_t> needs, memories;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE(testing::Message() << c.what << ", frame " << f);
            uint64_t drawn = 0, largest = 0, memory = 0;
            for (const RingRequest& request : c.frames[f]) {
                const int kind = request.fan ? PrimitiveKind_TriangleFan : PrimitiveKind_PointList;
                ASSERT_NE(VertexBuilder_Alloc(kind, nullptr, VertexFormat_Colour, int32_t(request.Vertices())), nullptr);
                VertexBuilder_Flush();
                const std::vector<std::string> draws = Lines("Draw ");
                ASSERT_FALSE(draws.empty());
                EXPECT_THAT(draws.back(), testing::StartsWith("Draw " + std::to_string(request.DrawnBytes() / kPointBytes) + " "));
                drawn += request.DrawnBytes();
                largest = std::max(largest, request.DrawnBytes());
                if (request.fan) memory = std::max<uint64_t>(memory, request.bytes);
            }
            VertexBuilder_EndFrame();
            // A draw's binding keeps a released buffer alive until the next draw binds another.
            GR_D3D_Context->IASetVertexBuffer(nullptr, 0, 0);
            int made = 0;
            ReadBuffers(&made);
            if (f >= c.quietFrom) {
                EXPECT_EQ(made, 0);
            }

            needs.push_back(drawn + largest);
            memories.push_back(memory);
            if (needs.size() > size_t(kVertexRingNeedFrames)) needs.pop_front(), memories.pop_front();
            const uint64_t need = *std::max_element(needs.begin(), needs.end());
            const uint64_t keptMemory = std::max(std::bit_ceil(uint64_t(kVertexRingBufferBytes)),
                                                 std::bit_ceil(*std::max_element(memories.begin(), memories.end())));
            const VertexBuilderStats stats = VertexBuilder_Stats();
            EXPECT_EQ(stats.ringBytes, LiveBytes());
            EXPECT_EQ(stats.ringBuffers, live_.size());
            EXPECT_LE(LiveBytes(), VertexBuilder_RingBudget(need)) << "need " << need;
            EXPECT_LE(stats.batchCapacityBytes, keptMemory);
        }
    }
}

}  // namespace
