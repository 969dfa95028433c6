/*
 * Fills the border table once in the constructor; each call of Next then resumes where the last
 * stopped, as the object keeps the text position and the matched length.
 */
#include "stdlib/strings/substring_matches.h"

#include <cstring>

SubstringMatches::SubstringMatches(std::string_view text, std::string_view substring)
    : text_(text), substring_(substring), border_(substring.size(), 0)
{
    uint32_t length = 0;
    // For "aabaa" the table becomes 0, 1, 0, 1, 2.
    for (size_t i = 1; i < substring_.size(); ++i) {
        while (length > 0 && substring_[i] != substring_[length]) length = border_[length - 1];
        if (substring_[i] == substring_[length]) ++length;
        border_[i] = length;
    }
}

size_t SubstringMatches::Next()
{
    while (scanned_ < text_.size()) {
        // Nothing matched yet: the next candidate is the next copy of the first byte.
        if (matched_ == 0) {
            const void* first = std::memchr(text_.data() + scanned_, substring_[0], text_.size() - scanned_);
            if (first == nullptr) break;
            scanned_ = static_cast<size_t>(static_cast<const char*>(first) - text_.data());
        }
        const char byte = text_[scanned_++];
        while (matched_ > 0 && substring_[matched_] != byte) matched_ = border_[matched_ - 1];
        if (substring_[matched_] == byte) ++matched_;
        if (matched_ == substring_.size()) {
            // Falling back to the border keeps overlaps, so "aa" in "aaa" is found at 0 and 1, and
            // matched_ stays a valid index for the next call.
            matched_ = border_[matched_ - 1];
            return scanned_ - substring_.size();
        }
    }
    scanned_ = text_.size();
    return npos;
}
