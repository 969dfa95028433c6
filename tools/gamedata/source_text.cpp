/*
 * Splits source files into numbered lines of words and converts words to numbers. ReadSource
 * yields lines with at least one word, which is why other code may look at words[0] unchecked. The
 * checks end in SourceLine::Fail, which throws, so parsing stops at the first fault.
 */
#include "gamedata/source_text.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace gamedata {

namespace {

std::vector<std::string> SplitWords(const SourceLine& line, std::string_view text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
        } else if (text[at] == '"') {
            // A quote opens a quoted word only where a word starts; inside a bare word it is an
            // ordinary character. "" yields an empty word.
            const size_t end = text.find('"', at + 1);
            if (end == std::string_view::npos) line.Fail("unclosed quote");
            words.emplace_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            const size_t end = std::min(text.find_first_of(" \t", at), text.size());
            words.emplace_back(text.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

}  // namespace

void SourceLine::Fail(const std::string& problem) const
{
    throw SourceError(file + ":" + std::to_string(number) + ": " + problem);
}

void SourceLine::ExpectWords(size_t count) const
{
    // The keyword is left out of the counts in the message: "size 16" checked against 3 reports 1
    // value where 2 are taken.
    if (words.size() != count) {
        Fail("\"" + words[0] + "\" takes " + std::to_string(count - 1) + " values, not " +
             std::to_string(words.size() - 1));
    }
}

int32_t SourceLine::Int(size_t word) const
{
    if (word >= words.size()) Fail("\"" + words[0] + "\" lacks a value");
    return ParseInt(*this, words[word]);
}

std::optional<std::string> SourceLine::Option(std::string_view key, size_t first) const
{
    for (size_t i = first; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The length test comes first so that word[key.size()] exists. The first match wins, and
        // "xscale=" gives an empty value rather than none.
        if (word.size() > key.size() && word.compare(0, key.size(), key) == 0 && word[key.size()] == '=') {
            return word.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

void SourceLine::ExpectOptions(size_t first, const std::vector<std::string_view>& keys) const
{
    for (size_t i = first; i < words.size(); ++i) {
        // Without a '=' the key becomes the whole word, which the size comparison below detects.
        const std::string_view key = std::string_view(words[i]).substr(0, words[i].find('='));
        if (key.size() == words[i].size() || std::find(keys.begin(), keys.end(), key) == keys.end()) {
            Fail("unknown setting \"" + words[i] + "\"");
        }
    }
}

int32_t ParseInt(const SourceLine& line, const std::string& text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be consumed, so "12px" fails, as do an empty word and a number too large
    // for 32 bits.
    if (error != std::errc{} || end != text.data() + text.size()) line.Fail("\"" + text + "\" is not a whole number");
    return value;
}

float ParseFloat(const SourceLine& line, const std::string& text)
{
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) line.Fail("\"" + text + "\" is not a number");
    return value;
}

double ParseBounded(const SourceLine& line, size_t word, double most)
{
    const double value = ParseFloat(line, line.words.at(word));
    // Written as a negated range so that "nan", which ParseFloat accepts, is refused too: its
    // comparisons are false.
    if (!(value >= 0 && value <= most)) line.Fail("\"" + line.words[word] + "\" lies outside 0 to " + std::to_string(most));
    return value;
}

std::vector<SourceLine> ReadSource(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in) throw SourceError(path.string() + ": cannot be read");
    std::vector<SourceLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // The line gets its file and number before it is split, since SplitWords may already have
        // to report an unclosed quote.
        SourceLine line{path.string(), number, {}};
        const size_t start = text.find_first_not_of(" \t\r");
        // Skipped lines still advance the number. A '#' further along a line does not start a
        // comment.
        if (start == std::string::npos || text[start] == '#') continue;
        // SplitWords does not treat a carriage return as a blank, so it would stick to the last
        // word of a line with Windows endings.
        if (text.back() == '\r') text.pop_back();
        line.words = SplitWords(line, text);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace gamedata
