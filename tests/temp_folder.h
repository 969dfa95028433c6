// A fresh folder of a test's own, "/tmp/zorove_<name>_XXXXXX" made by mkdtemp, so that no two
// tests or test programs running at once share one; it is removed with everything in it when the
// object goes. It is the folder's path, so a test writes `folder / "file"`. A folder that cannot be
// made throws, which GoogleTest reports as the test's failure.
//
// A death test's child ends by exit() inside its test, so its fixture's folders are never
// destroyed: each process keeps the folders it made and still holds, and removes them as it
// exits. A child forked from a parent inherits the parent's list and folders but removes only its
// own.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

class TempFolder : public std::filesystem::path {
public:
    explicit TempFolder(std::string_view name) : std::filesystem::path(Make(name)) { Held().Add(*this); }
    // A forked child that exits runs the destructors of the statics it inherited: the folder stays
    // for the process that made it.
    ~TempFolder()
    {
        Held().Drop(*this);
        if (maker_ != getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(*this, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    pid_t maker_ = getpid();

    // The folders still held, each with the process that made it; those of this process are
    // removed when its statics go at exit.
    class HeldFolders {
    public:
        ~HeldFolders()
        {
            for (const auto& [folder, maker] : folders_) {
                std::error_code ignored;
                if (maker == getpid()) std::filesystem::remove_all(folder, ignored);
            }
        }
        void Add(const std::filesystem::path& folder)
        {
            const std::lock_guard lock(mutex_);
            folders_.emplace_back(folder, getpid());
        }
        void Drop(const std::filesystem::path& folder)
        {
            const std::lock_guard lock(mutex_);
            std::erase_if(folders_, [&](const auto& held) { return held.first == folder; });
        }

    private:
        std::mutex mutex_;
        std::vector<std::pair<std::filesystem::path, pid_t>> folders_;
    };

    static HeldFolders& Held()
    {
        static HeldFolders held;
        return held;
    }

    static std::string Make(std::string_view name)
    {
        std::string pattern = "/tmp/zorove_" + std::string(name) + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make the folder " + pattern + ": " + std::strerror(errno));
        }
        return pattern;
    }
};
