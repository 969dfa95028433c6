// Every input that once made a fuzz target fail, kept in a folder named for the target, replayed
// through the same entry as the fuzz program, so a fixed reader stays fixed in every build.
#include "fuzz/entries/fuzz_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const std::filesystem::path kInputs = ZOROVE_FUZZ_REGRESSIONS;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FuzzRegressionTest, EveryFolderNamesATarget)
{
    const std::vector<std::string> targets = FuzzEntry_Targets();
    for (const auto& entry : std::filesystem::directory_iterator(kInputs)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(std::find(targets.begin(), targets.end(), name), targets.end()) << name;
    }
}

// The build makes one fuzz program per folder, so every target needs one.
TEST(FuzzRegressionTest, EveryTargetHasAFolder)
{
    for (const std::string& target : FuzzEntry_Targets())
        EXPECT_TRUE(std::filesystem::is_directory(kInputs / target)) << target;
}

TEST(FuzzRegressionTest, EveryKeptInputRunsThroughItsReader)
{
    int replayed = 0;
    for (const std::string& target : FuzzEntry_Targets()) {
        const std::filesystem::path folder = kInputs / target;
        for (const auto& input : std::filesystem::directory_iterator(folder)) {
            const std::vector<uint8_t> bytes = ReadBytes(input.path());
            SCOPED_TRACE(input.path().string());
            // Twice, as the fuzzer runs an input again: state a run leaves behind fails the next.
            testing::internal::CaptureStdout();
            EXPECT_TRUE(FuzzEntry_Run(target, bytes.data(), bytes.size()));
            EXPECT_TRUE(FuzzEntry_Run(target, bytes.data(), bytes.size()));
            testing::internal::GetCapturedStdout();
            ++replayed;
        }
    }
    FuzzEntry_LetGoOfKept();
    RecordProperty("replayed", replayed);
}
