// Whole runs of the runner (start-up, the loop, shutdown), each in a death test's child process,
// since a run builds and frees the process-wide tables. The child takes the parent's folder from
// the environment, so the parent reads back what the child wrote there: the "-debugoutput" file
// (debug.txt) and the "-output" file (output.txt).
#pragma once

#include "core/memory/memory_manager.h"
#include "shell/startup/runner_main.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class RunnerChildTest : public testing::Test {
protected:
    // `folderVariable` names the environment variable that hands the folder to the child.
    explicit RunnerChildTest(const char* folderVariable) : folderVariable_(folderVariable) {}

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* data = std::getenv("XDG_DATA_HOME")) userData_ = data;
        if (const char* parentFolder = std::getenv(folderVariable_)) {
            folder = parentFolder;
        } else {
            ownFolder_.emplace("runner");
            folder = *ownFolder_;
            setenv(folderVariable_, folder.c_str(), 1);
        }
        // The runner's save area (saved games, the high-score table) lies in the test's folder,
        // never in the user's own data folder.
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv(folderVariable_);
        if (userData_) setenv("XDG_DATA_HOME", userData_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

    // Runs the runner with the phases on these arguments and ends the process with its exit code.
    [[noreturn]] void RunRunner(std::vector<std::string> arguments, const RunnerPhases& phases) const
    {
        arguments.insert(arguments.begin(), {"zorove", "-debugoutput", (folder / "debug.txt").string(), "-output",
                                             (folder / "output.txt").string()});
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        // As the executable's main does: without the pools every small block is a large one, and
        // the heap (and the cost of each allocation) would not be the one the game meets.
        MemoryManager_Init();
        std::exit(RunnerMain(int(argv.size()), argv.data(), phases));
    }

    // Whether this process is a run's child. The child runs the test again from its start up to
    // the run it was made for, so work before a run whose results only the parent reads (a run of
    // the real executable) belongs in the parent alone.
    bool InRunnerChild() const { return !ownFolder_; }

    std::string Read(const char* name) const
    {
        std::stringstream text;
        text << std::ifstream(folder / name).rdbuf();
        return text.str();
    }

    // A file the game wrote into its save area.
    std::string Saved(const char* name) const { return Read((std::filesystem::path("data") / "Minimal" / name).c_str()); }

    std::filesystem::path folder;

private:
    const char* folderVariable_;
    // The folder the test made; a child's is its parent's, which the child leaves alone.
    std::optional<TempFolder> ownFolder_;
    std::optional<std::string> userData_;
};
