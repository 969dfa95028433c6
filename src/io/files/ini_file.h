// Ini texts read into sections and keys. The options-file reader uses it now; the ini_* script
// builtins will add changes and writing. Parsing never reads outside the text it is given, and any
// bytes parse to some (possibly empty) set of sections.
// Invariant: sections and their entries are kept in file order; lookups answer the last match,
// as a list kept newest-first would answer its first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct IniEntry {
    std::string key;
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;

    // The last entry with that key, or null.
    const IniEntry* Find(const char* key) const;
};

class IniFile {
public:
    // Parses the text: a UTF-8 byte-order mark is skipped, anything before the first section
    // header is ignored, '#' and ';' start comments.
    void ParseString(const char* text, size_t length);

    // The last section of that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The entry of that key in FindSection(section) alone, or null.
    const IniEntry* FindKey(const char* section, const char* key) const;

    const std::vector<IniSection>& Sections() const { return sections_; }

private:
    std::vector<IniSection> sections_;
};
