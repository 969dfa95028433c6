// A fresh folder of a test's own, "/tmp/zorove_<name>_XXXXXX" made by mkdtemp, so that no two
// tests or test programs running at once share one; it is removed with everything in it when the
// object goes. It is the folder's path, so a test writes `folder / "file"`. A folder that cannot be
// made throws, which GoogleTest reports as the test's failure.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

class TempFolder : public std::filesystem::path {
public:
    explicit TempFolder(std::string_view name) : std::filesystem::path(Make(name)) {}
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(*this, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    static std::string Make(std::string_view name)
    {
        std::string pattern = "/tmp/zorove_" + std::string(name) + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make the folder " + pattern + ": " + std::strerror(errno));
        }
        return pattern;
    }
};
