// The occurrences of a substring in a text, found in one pass over the text (Knuth-Morris-Pratt).
// A compare at every candidate start costs up to the substring's length at each, so a long text
// searched for a long, self-similar substring (a run of one letter in another) would take time
// of their product; this walk takes time of their sum, overlapping occurrences included.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class SubstringMatches {
public:
    // The substring is not empty; both views outlive the walk.
    SubstringMatches(std::string_view text, std::string_view substring);

    // The byte offset of the next occurrence, in increasing order, overlapping ones included;
    // npos after the last.
    size_t Next();

    static constexpr size_t npos = std::string_view::npos;

private:
    std::string_view text_;
    std::string_view substring_;
    // border_[i]: the length of the longest proper prefix of substring_[0..i] that also ends it.
    std::vector<uint32_t> border_;
    size_t scanned_ = 0;
    size_t matched_ = 0;
};
