#include "shell/startup/at_file_rename.h"

#include "platform/system/file_move.h"

#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The '@'-separated parts of `name`, or nothing when a part could step out of its folder or
// name nothing ("", "." or "..").
std::vector<std::string> SplitAtName(const std::string& name)
{
    std::vector<std::string> segments;
    size_t start = 0;
    for (size_t at = name.find('@'); at != std::string::npos; at = name.find('@', start)) {
        segments.push_back(name.substr(start, at - start));
        start = at + 1;
    }
    segments.push_back(name.substr(start));
    for (const std::string& segment : segments)
        if (segment.empty() || segment == "." || segment == "..") return {};
    return segments;
}

// Hidden files start with '.'; a file without its owner's write permission counts as read-only.
bool IsMovable(const fs::directory_entry& entry)
{
    std::error_code error;
    fs::file_status status = entry.symlink_status(error);
    if (error || !fs::is_regular_file(status)) return false;
    if (entry.path().filename().string().front() == '.') return false;
    return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Creates each folder named by the segments but the last and answers the file's new path, or
// an empty path when one of the folders cannot be made or is not a real folder.
fs::path MakeTargetPath(const fs::path& folder, const std::vector<std::string>& segments)
{
    fs::path target = folder;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        target /= segments[i];
        std::error_code error;
        fs::create_directory(target, error);
        if (!fs::is_directory(fs::symlink_status(target, error))) return {};
    }
    return target / segments.back();
}

}  // namespace

void RenameAtFiles(const fs::path& folder)
{
    // The names are gathered first, so the folders made on the way do not disturb the listing.
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().find('@') == std::string::npos) continue;
        if (IsMovable(*it)) candidates.push_back(it->path());
    }
    for (const fs::path& file : candidates) {
        std::vector<std::string> segments = SplitAtName(file.filename().string());
        if (segments.empty()) continue;
        fs::path target = MakeTargetPath(folder, segments);
        if (!target.empty()) MoveFileNoReplace(file.c_str(), target.c_str());
    }
}
