// Texts whose memory cannot be had: each case runs in a child process whose address space may grow
// only a little, so a large request fails there as it does on a machine out of memory, and the
// failure is reported as the runner reports it, shown rather than thrown, so the report returns.
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/gc/collector_test_support.h"
#include "core/text/scratch_text.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "core/values/value_text.h"
#include "error_capture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Above the C library's largest threshold for mapping blocks on their own, so every block of this
// size is mapped when allocated and unmapped when freed.
constexpr int32_t kLargeText = 64 << 20;
constexpr int64_t kMegabyte = 1 << 20;

uint64_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// From here on the process may map at most `room` bytes more (less, when negative). The child's
// reports are left unread.
void LimitAddressSpace(int64_t room)
{
    testing::internal::CaptureStdout();
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(static_cast<int64_t>(MappedBytes()) + room);
    setrlimit(RLIMIT_AS, &limit);
}

// Ends the child: code 0 when the text came out as expected, else 1 with both texts on stderr.
[[noreturn]] void ExitComparing(const std::string& actual, const std::string& expected)
{
    if (actual != expected) std::fprintf(stderr, "got \"%s\", expected \"%s\"\n", actual.c_str(), expected.c_str());
    std::fflush(stderr);
    std::_Exit(actual == expected ? 0 : 1);
}

RValue LargeString() { return MakeString(std::string(kLargeText, 'x').c_str()); }

RValue ArrayHolding(const RValue& element)
{
    RefDynamicArrayOfRValue* array = NewArray(1);
    SetElement(array, 0, element);
    return ArrayValue(array);
}

class TextAllocationFailureDeathTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // A fresh process for each child, whatever threads this one runs.
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    void TearDown() override
    {
        GTEST_FLAG_SET(death_test_style, style_);
        CollectorTest::TearDown();
    }

private:
    std::string style_;
};

}  // namespace

TEST_F(TextAllocationFailureDeathTest, AGrowingTextThatCannotGrowKeepsItsTextAndAppendsNothing)
{
    EXPECT_EXIT(
        {
            RValue array = ArrayHolding(LargeString());
            AllocationFailuresReported reported;
            ErrorsShown shown;
            ScopedTextBuffer text;
            TextBuffer_Append(&text.buffer, "kept ");
            LimitAddressSpace(16 * kMegabyte);
            RValueToText(&text.buffer, &array);
            ExitComparing(std::string(text.buffer.data, static_cast<size_t>(text.buffer.length)), "kept [ \"\" ]");
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TextAllocationFailureDeathTest, ATextThatFindsNoScratchSpaceIsHandedToTheBuiltinEmpty)
{
    EXPECT_EXIT(
        {
            RValue args[] = {ArrayHolding(LargeString())};
            AllocationFailuresReported reported;
            ErrorsShown shown;
            ScratchText_Reset();
            // Room for the rendered text, none for its copy in the scratch pool.
            LimitAddressSpace(128 * kMegabyte);
            const std::string handed = ArgString(args, 0);
            ScratchText_Reset();
            char* piece = ScratchText_Alloc(6);
            std::memcpy(piece, "after", 6);
            ExitComparing(handed + piece, "after");
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TextAllocationFailureDeathTest, AScratchPoolThatCannotGrowItsBaseKeepsTheOldOne)
{
#ifdef ZOROVE_SANITIZE
    GTEST_SKIP() << "the sanitizer keeps freed blocks mapped, so the limit below would stop the sanitizer itself";
#endif
    EXPECT_EXIT(
        {
            AllocationFailuresReported reported;
            ErrorsShown shown;
            ScratchText_Reset();
            ScratchText_Alloc(kLargeText);
            // The reset frees the overflow block and must then grow the base block to its size.
            LimitAddressSpace(-int64_t{kLargeText} / 2);
            ScratchText_Reset();
            char* piece = ScratchText_Alloc(6);
            std::memcpy(piece, "after", 6);
            ExitComparing(piece, "after");
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TextAllocationFailureDeathTest, AStringWhoseTextCannotBeCopiedReadsAsEmpty)
{
    EXPECT_EXIT(
        {
            const std::string large(kLargeText, 'x');
            AllocationFailuresReported reported;
            ErrorsShown shown;
            RValue value = MakeString("old");
            LimitAddressSpace(16 * kMegabyte);
            RValueSetString(&value, large.c_str());
            const bool textless = RValueKind(&value) == ValueKind_String && RValueStringText(&value) == nullptr;
            RValue args[] = {value};
            ExitComparing(std::string(textless ? "textless" : "with text") + ArgString(args, 0), "textless");
        },
        testing::ExitedWithCode(0), "");
}
