/*
 * Builds the open and save requests, runs them modally and keeps the chosen path in one shared
 * string. Both dialogs go through ChooseFile; the save dialog then completes the stored path with
 * the filter's extension.
 */
#include "io/dialogs/dialog_runs.h"
#include "io/dialogs/dialogs.h"

#include <cstring>
#include <string_view>

namespace {

// Lives until the next file dialog, as callers of the file dialogs expect.
std::string chosenPath;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// "Text|*.txt|All|*.*": descriptions and patterns alternate.
std::vector<DialogFilter> FiltersOf(std::string_view filter)
{
    // The first round on the text above takes "Text" and "*.txt" and leaves "All|*.*" for the
    // second. Where no '|' is left, the remainder is emptied, which ends the loop.
    std::vector<DialogFilter> filters;
    while (!filter.empty()) {
        const size_t bar = filter.find('|');
        DialogFilter pair{std::string(filter.substr(0, bar)), {}};
        filter = bar == std::string_view::npos ? std::string_view() : filter.substr(bar + 1);
        const size_t next = filter.find('|');
        pair.patterns = std::string(filter.substr(0, next));
        filter = next == std::string_view::npos ? std::string_view() : filter.substr(next + 1);
        // A description without a pattern is dropped, so a filter with no '|' gives an empty list.
        if (!pair.patterns.empty()) filters.push_back(std::move(pair));
    }
    return filters;
}

const char* ChooseFile(DialogKind kind, const char* filter, const char* defaultName, const char* folder,
                       const char* title)
{
    DialogRequest request;
    request.kind = kind;
    request.title = Text(title);
    request.text = request.title;
    request.filters = FiltersOf(Text(filter));
    const std::string name = Text(defaultName);
    const std::string start = Text(folder);
    // Folder "saves" and name "a.txt" give "saves/a.txt"; an empty folder adds no slash, which
    // would make the path absolute.
    request.fileName = start.empty() || start.back() == '/' ? start + name : start + "/" + name;
    DialogAnswer answer;
    if (!Dialogs_RunModal(request, &answer) || answer.text.empty()) return nullptr;
    chosenPath = std::move(answer.text);
    return chosenPath.c_str();
}

// Only the part after the last '/' counts: "my.dir/save" has no dot there.
bool LastComponentHasDot(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

// "Text|*.txt;*.md" gives "txt": the bar is at 4, the first dot after it at 6, and the ';' ends
// the extension. "All|*.*" gives "*", which the save dialog does not append.
std::string SaveDialog_DefaultExtension(const char* filter)
{
    const std::string_view text = Text(filter);
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos) return {};
    const size_t dot = text.find('.', bar + 1);
    if (dot == std::string_view::npos) return {};
    const std::string_view rest = text.substr(dot + 1);
    return std::string(rest.substr(0, rest.find_first_of("|;")));
}

const char* ShowOpenFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title)
{
    return ChooseFile(DialogKind::OpenFile, filter, defaultName, folder, title);
}

const char* ShowSaveFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title)
{
    // The returned pointer is only tested: appending below can move the string's storage, so the
    // pointer handed out is taken afterwards.
    if (ChooseFile(DialogKind::SaveFile, filter, defaultName, folder, title) == nullptr) return nullptr;
    const std::string extension = SaveDialog_DefaultExtension(filter);
    if (!extension.empty() && extension != "*" && !LastComponentHasDot(chosenPath)) chosenPath += "." + extension;
    return chosenPath.c_str();
}
