// Ini texts read into sections and keys, changed and written back whole. The options-file reader
// and the ini_* builtins use it. Parsing never reads outside the text it is given, and any bytes
// parse to some (possibly empty) set of sections.
// Invariant: sections and their entries are kept in file order, new ones last; lookups answer the
// last match, as a list kept newest-first would answer its first. Serialise writes newest first,
// so reading its text again and serialising restores the order of the text before.
// Nothing is stored that the parser would read back differently: such changes are refused.
#pragma once

#include <cstddef>
#include <optional>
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

    // Reads the named file from the save area when it is there, else from beside the game; a file
    // found nowhere gives an ini without sections. The ini is written back under that name.
    void OpenFile(const char* name);

    // False for a refused change (printed on the debug console), which stores nothing. Section
    // "SYSTEM_COMMAND" is no section: its key "INI_FILE_FLUSH" with the value "NOW" writes the file.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The whole text, sections and keys newest first, values between quotes, lines ended by CR LF.
    // A changed ini with a file name is written first; a failed write keeps it changed, so the
    // next serialisation tries again.
    std::string Serialise();
    bool Dirty() const { return dirty_; }

private:
    IniSection* FindSectionToChange(const char* name);

    std::vector<IniSection> sections_;
    std::optional<std::string> fileName_;
    bool dirty_ = false;
};
