// Reading the game's asset sources: lines split into words, with every fault reported as
// "<file>:<line>: <problem>" so a broken source names the place to mend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

// A fault in the sources; the message starts with the file and line where one is known.
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line of a source: words split at blanks, a double-quoted word kept whole without its quotes.
struct SourceLine {
    std::string file;
    int number = 0;
    std::vector<std::string> words;

    [[noreturn]] void Fail(const std::string& problem) const;
    // Fails unless the line holds exactly `count` words.
    void ExpectWords(size_t count) const;
    int32_t Int(size_t word) const;
    // The value of the word "<key>=<value>" among words from `first` on.
    std::optional<std::string> Option(std::string_view key, size_t first) const;
    // Fails on a word from `first` on that is not "<key>=<value>" with a key of `keys`.
    void ExpectOptions(size_t first, const std::vector<std::string_view>& keys) const;
};

int32_t ParseInt(const SourceLine& line, const std::string& text);
float ParseFloat(const SourceLine& line, const std::string& text);
// The number of the line's word, refused unless it lies from 0 to `most`.
double ParseBounded(const SourceLine& line, size_t word, double most);

// The lines of a source file without blank lines and "#" comments.
std::vector<SourceLine> ReadSource(const std::filesystem::path& path);

}  // namespace gamedata
