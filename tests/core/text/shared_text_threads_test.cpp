// Two threads take and drop references to the same strings at once. Under the address sanitizer a
// lost or doubled count shows as a leak, a use after free or a double free; under the thread
// sanitizer a free that is not ordered after another thread's last read shows as a race.
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kStrings = 64;
constexpr int kRounds = 2000;

std::vector<RValue> MakeStrings()
{
    std::vector<RValue> strings;
    for (int i = 0; i < kStrings; ++i) strings.push_back(MakeString(("text " + std::to_string(i)).c_str()));
    return strings;
}

// Starts both workers together so that their references really overlap.
template <typename Work>
void RunTwoThreads(Work work)
{
    std::atomic<bool> go{false};
    std::thread first([&] { while (!go.load()) {} work(0); });
    std::thread second([&] { while (!go.load()) {} work(1); });
    go.store(true);
    first.join();
    second.join();
}

}  // namespace

TEST(SharedTextThreads, CopiesAndReleasesOnTwoThreadsKeepTheCounts)
{
    std::vector<RValue> strings = MakeStrings();
    std::atomic<int> misreads{0};
    RunTwoThreads([&](int) {
        for (int round = 0; round < kRounds; ++round) {
            for (const RValue& original : strings) {
                RValue copy = MakeValue(ValueKind_Undefined);
                RValueAssign(&copy, &original);
                if (copy.text->text[0] != 't') ++misreads;
                RValueRelease(&copy);
            }
        }
    });
    EXPECT_EQ(misreads.load(), 0);
    for (RValue& value : strings) {
        EXPECT_EQ(CountOf(value), 1);
        RValueRelease(&value);
    }
}

TEST(SharedTextThreads, EitherThreadMayDropTheLastReference)
{
    for (int round = 0; round < 50; ++round) {
        std::vector<RValue> handed[2] = {MakeStrings(), {}};
        for (const RValue& value : handed[0]) {
            RValue copy = value;
            RValueCopy(&copy, &value);
            handed[1].push_back(copy);
        }
        std::atomic<size_t> textBytes{0};
        RunTwoThreads([&](int side) {
            for (RValue& value : handed[side]) {
                textBytes += std::string(value.text->text).size();
                RValueRelease(&value);
            }
        });
        EXPECT_GT(textBytes.load(), 0u);
    }
}
