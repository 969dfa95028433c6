// The global list of code objects: code objects freed in any order leave it whole, newest first,
// with its count; the data file's are freed oldest first, the order a list walked from its head
// costs most.
#include "script/code/code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The list as its links give it from its head, each code object's previous the one before it.
std::vector<const CCode*> CodeListAsLinked(size_t limit)
{
    std::vector<const CCode*> list;
    for (const CCode* at = CodeListHead; at != nullptr && list.size() <= limit; at = at->next) {
        EXPECT_EQ(at->previous, list.empty() ? nullptr : list.back());
        list.push_back(at);
    }
    return list;
}

TEST(CodeList, CodeObjectsFreedInAnyOrderLeaveTheListWhole)
{
    constexpr size_t kCount = 24;
    const std::vector<const CCode*> before = CodeListAsLinked(100000);
    ASSERT_EQ(before.size(), size_t(CodeListCount));
    std::vector<size_t> oldest(kCount);
    std::iota(oldest.begin(), oldest.end(), size_t(0));
    std::vector<std::pair<std::string, std::vector<size_t>>> orders = {
        {"oldest first", oldest}, {"newest first", std::vector<size_t>(oldest.rbegin(), oldest.rend())}};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<size_t> shuffled = oldest;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        orders.emplace_back("shuffled with seed " + std::to_string(seed), shuffled);
    }
    for (const auto& [name, order] : orders) {
        std::vector<std::unique_ptr<CCode>> made;
        // Indices past every code entry: code objects without code.
        for (size_t i = 0; i < kCount; ++i) made.push_back(std::make_unique<CCode>(int32_t(1000000 + i), 0));
        std::vector<const CCode*> live;
        for (const auto& code : made) live.push_back(code.get());
        for (size_t step = 0; step < kCount; ++step) {
            live.erase(std::find(live.begin(), live.end(), made[order[step]].get()));
            made[order[step]].reset();
            std::vector<const CCode*> expected(live.rbegin(), live.rend());
            expected.insert(expected.end(), before.begin(), before.end());
            ASSERT_EQ(CodeListAsLinked(before.size() + kCount), expected) << name << ", step " << step;
            ASSERT_EQ(CodeListCount, int32_t(expected.size())) << name << ", step " << step;
        }
    }
}

}  // namespace
