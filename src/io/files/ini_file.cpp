/*
 * Turns ini text into sections of keys and values, answers lookups and changes on them, and writes
 * them back as text. ParseString hands the text to a one-shot IniParser that fills sections_;
 * OpenFile does the same with a file's bytes and remembers the name to write back to. Lookups,
 * changes and deletions search from the back, so they agree on which of several equal names they
 * mean. Changes set dirty_, and Serialise builds the text and also saves it when dirty_ is set and
 * there is a file name.
 */
#include "io/files/ini_file.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"

#include <algorithm>
#include <cstring>

namespace {

// Comment starters count as blanks, so SkipBlanks enters comments by itself and the trim before
// '=' drops them too: "key ;=1" gives the key "key".
bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';'; }

bool IsValueEnd(char c) { return c == ';' || c == '#' || c == '\r' || c == '\n'; }

// A cursor over the text being parsed. Every step checks the end, so no read leaves the text.
class IniParser {
public:
    IniParser(const char* text, size_t length) : text_(text), length_(length) {}

    // A section is built in a local and stored only when the next '[' or the end of the text
    // closes it. Text without a complete header gives no sections, and an unfinished header at the
    // end, as in "[a]\nx=1\n[b", leaves just section a.
    void Parse(std::vector<IniSection>& sections)
    {
        if (length_ > 2 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) cursor_ = 3;
        IniSection section;
        if (!ParseSectionHeader(section.name)) return;
        while (cursor_ < length_) {
            IniEntry entry;
            if (ParseEntry(entry)) {
                section.entries.push_back(std::move(entry));
                continue;
            }
            // ParseEntry also returns false for a key without a value, with the cursor already at
            // the text that follows; only a '[' there ends the section.
            if (cursor_ >= length_ || text_[cursor_] != '[') continue;
            sections.push_back(std::move(section));
            section = IniSection{};
            if (!ParseSectionHeader(section.name)) return;
        }
        sections.push_back(std::move(section));
    }

private:
    bool AtEnd() const { return cursor_ >= length_; }

    // A comment runs up to its line end and counts as one; each LF passed counts one more.
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(text_[cursor_])) {
            if (text_[cursor_] == '#' || text_[cursor_] == ';') {
                while (!AtEnd() && text_[cursor_] != '\r' && text_[cursor_] != '\n') ++cursor_;
                ++lines_;
                if (AtEnd()) return;
            }
            if (text_[cursor_] == '\n') ++lines_;
            ++cursor_;
        }
    }

    size_t Find(char c) const
    {
        const void* found = std::memchr(text_ + cursor_, c, length_ - cursor_);
        return found ? size_t(static_cast<const char*>(found) - text_) : length_;
    }

    // The name is every byte between '[' and the next ']'; false when there is no complete header.
    bool ParseSectionHeader(std::string& name)
    {
        SkipBlanks();
        if (AtEnd()) return false;
        const size_t open = Find('[');
        if (open == length_) return false;
        cursor_ = open + 1;
        const size_t close = Find(']');
        if (close == length_) return false;
        name.assign(text_ + cursor_, close - cursor_);
        cursor_ = close + 1;
        return true;
    }

    bool ParseEntry(IniEntry& entry)
    {
        SkipBlanks();
        if (AtEnd() || text_[cursor_] == '[') return false;
        const size_t equals = Find('=');
        if (equals == length_) {
            // Moving to the end stops the loop in Parse, which would otherwise retry from the same
            // place for ever.
            cursor_ = length_;
            return false;
        }
        size_t keyEnd = equals;
        while (keyEnd > cursor_ && IsBlank(text_[keyEnd - 1])) --keyEnd;
        entry.key.assign(text_ + cursor_, keyEnd - cursor_);
        cursor_ = equals + 1;
        // In "a=\nb=1" the blanks after the first '=' pass a line end, so a is dropped and b is
        // read next. A lone "a=" at the end of the text passes none and is kept with an empty
        // value.
        const int lines = lines_;
        SkipBlanks();
        if (lines_ != lines) return false;  // nothing but a line end or a comment after the '='
        if (AtEnd()) return true;
        if (text_[cursor_] == '"' || text_[cursor_] == '\'') {
            ParseQuotedValue(entry.value);
        } else {
            ParseValue(entry.value);
        }
        return true;
    }

    // The value ends at the same quote or at the line end, and the rest of the line is passed
    // over. There are no escapes, and a ';' or '#' between the quotes is kept.
    void ParseQuotedValue(std::string& value)
    {
        const char quote = text_[cursor_++];
        const size_t start = cursor_;
        while (!AtEnd() && text_[cursor_] != quote && text_[cursor_] != '\r' && text_[cursor_] != '\n') ++cursor_;
        value.assign(text_ + start, cursor_ - start);
        while (!AtEnd() && text_[cursor_] != '\r' && text_[cursor_] != '\n') ++cursor_;
    }

    // Unquoted text ends at a comment or line end and loses its trailing spaces and tabs: "10 20
    // ; note" gives "10 20".
    void ParseValue(std::string& value)
    {
        const size_t start = cursor_;
        while (!AtEnd() && !IsValueEnd(text_[cursor_])) ++cursor_;
        size_t end = cursor_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
        value.assign(text_ + start, end - start);
    }

    const char* text_;
    size_t length_;
    size_t cursor_ = 0;
    int lines_ = 0;
};

bool HoldsAnyOf(const char* text, const char* bytes) { return std::strpbrk(text, bytes) != nullptr; }

// The parser would cut a value at its quote, or read a line end as the start of another entry.
bool IsWritableValue(const char* value)
{
    return !HoldsAnyOf(value, "\r\n") && !(std::strchr(value, '"') != nullptr && std::strchr(value, '\'') != nullptr);
}

// A ']' inside the name would close the header early: "a]b" would be read back as section "a".
bool IsWritableSection(const char* section) { return !HoldsAnyOf(section, "]\r\n"); }

// Blanks around a key are trimmed or skipped when it is read, and '[' would start a section.
bool IsWritableKey(const char* key)
{
    const size_t length = std::strlen(key);
    if (HoldsAnyOf(key, "=\r\n")) return false;
    // An empty key passes, and testing the length first keeps key[length - 1] from reading before
    // the text.
    return length == 0 || (key[0] != '[' && !IsBlank(key[0]) && !IsBlank(key[length - 1]));
}

// Between apostrophes when the value holds a double quote, which the parser reads back whole. A
// value read from a file may hold both quotes: it is written as the parser will read it back, cut
// at its first double quote, so a written file reads back as it was written.
std::string QuotedValue(const std::string& value)
{
    const size_t doubleQuote = value.find('"');
    // Plain values are quoted too, so a ';', a '#' or outer spaces survive, and an empty value is
    // not dropped as a key without one.
    if (doubleQuote == std::string::npos) return '"' + value + '"';
    if (value.find('\'') == std::string::npos) return '\'' + value + '\'';
    return '"' + value.substr(0, doubleQuote) + '"';
}

}  // namespace

const IniEntry* IniSection::Find(const char* key) const
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->key == key) return &*entry;
    }
    return nullptr;
}

void IniFile::ParseString(const char* text, size_t length)
{
    sections_.clear();
    IniParser(text, length).Parse(sections_);
}

const IniSection* IniFile::FindSection(const char* name) const
{
    for (auto section = sections_.rbegin(); section != sections_.rend(); ++section) {
        if (section->name == name) return &*section;
    }
    return nullptr;
}

const IniEntry* IniFile::FindKey(const char* section, const char* key) const
{
    const IniSection* found = FindSection(section);
    return found ? found->Find(key) : nullptr;
}

void IniFile::OpenFile(const char* name)
{
    fileName_ = name;
    dirty_ = false;
    uint64_t size = 0;
    uint8_t* bytes = File_ExistsInSaveArea(name) ? File_ReadSaveFile(name, &size) : File_ReadBundleFile(name, &size);
    // Cleared here as well, because ParseString is not called when no file was read, and the old
    // sections would stay.
    sections_.clear();
    if (bytes != nullptr) ParseString(reinterpret_cast<const char*>(bytes), size);
    MemoryManager_Free(bytes);
}

IniSection* IniFile::FindSectionToChange(const char* name)
{
    for (auto section = sections_.rbegin(); section != sections_.rend(); ++section) {
        if (section->name == name) return &*section;
    }
    return nullptr;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    if (section == nullptr || key == nullptr) return false;
    if (value == nullptr) value = "";
    if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        // Set before the flush, since Serialise writes only a changed ini; the flush therefore
        // writes even when nothing else has changed.
        dirty_ = true;
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) Serialise();
        return true;
    }
    // Checked before anything is touched, so a refusal leaves both the sections and dirty_ as they
    // were.
    if (!IsWritableSection(section) || !IsWritableKey(key) || !IsWritableValue(value)) {
        DebugConsolePrintf("ini: %s not written\n", key);
        return false;
    }
    dirty_ = true;
    IniSection* found = FindSectionToChange(section);
    if (found == nullptr) {
        sections_.push_back(IniSection{section, {}});
        // Taken after push_back, which may move the sections in memory.
        found = &sections_.back();
    }
    auto entry = std::find_if(found->entries.rbegin(), found->entries.rend(), [&](const IniEntry& e) { return e.key == key; });
    if (entry != found->entries.rend()) entry->value = value;
    else found->entries.push_back(IniEntry{key, value});
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* found = FindSectionToChange(section);
    if (found == nullptr) return false;
    auto entry = std::find_if(found->entries.rbegin(), found->entries.rend(), [&](const IniEntry& e) { return e.key == key; });
    if (entry == found->entries.rend()) return false;
    // A reverse iterator's base() lies one element further on, so it is stepped first: for the
    // last entry, entry.base() is end() and std::next(entry).base() is the entry itself. An
    // earlier entry with the same key stays, and lookups then find that one.
    found->entries.erase(std::next(entry).base());
    dirty_ = true;
    return true;
}

bool IniFile::DeleteSection(const char* section)
{
    auto found = std::find_if(sections_.rbegin(), sections_.rend(), [&](const IniSection& s) { return s.name == section; });
    if (found == sections_.rend()) return false;
    sections_.erase(std::next(found).base());
    dirty_ = true;
    return true;
}

std::string IniFile::Serialise()
{
    std::string text;
    for (auto section = sections_.rbegin(); section != sections_.rend(); ++section) {
        text += "[" + section->name + "]\r\n";
        for (auto entry = section->entries.rbegin(); entry != section->entries.rend(); ++entry) {
            text += entry->key + "=" + QuotedValue(entry->value) + "\r\n";
        }
    }
    if (dirty_ && fileName_) {
        if (File_WriteSaveFile(fileName_->c_str(), text.data(), static_cast<int64_t>(text.size()))) {
            dirty_ = false;
        } else {
            SandboxPath path;
            File_ResolveSave(fileName_->c_str(), &path);
            DebugConsolePrintf("ini: could not write %s\n", path.path.empty() ? fileName_->c_str() : path.path.c_str());
        }
    } else {
        // With no file name nothing is saved, and the flag is cleared all the same.
        dirty_ = false;
    }
    return text;
}
