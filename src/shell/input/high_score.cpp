/*
 * Keeps a ranked table of names and scores in memory and copies it to and from a small binary
 * file. HighScore_Init has to run before HighScore_Load, because a load that finds nothing usable
 * leaves the table untouched. HighScore_Add alone sets the dirty flag that lets HighScore_Save
 * write; load and save clear it. The file holds a mark and a total length, then the entries in
 * rank order, each a name length, the padded name and the score.
 */
#include "shell/input/high_score.h"

#include "core/memory/memory_manager.h"
#include "io/sandbox/sandbox_files.h"

#include <array>
#include <vector>

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kMagic = 0x43534948;  // "HISC" in file order
constexpr uint32_t kLongestName = 256;
constexpr uint8_t kNamePadding = 0xF0;

struct HighScoreEntry {
    std::string name;
    int32_t score = 0;
};

std::array<HighScoreEntry, HighScorePlaces> HighScores;
const HighScoreEntry NoPlace;
bool dirty = false;

const HighScoreEntry& Place(int32_t place)
{
    return place >= 1 && place <= HighScorePlaces ? HighScores[size_t(place - 1)] : NoPlace;
}

// Rounds up to a multiple of 4, so every word in the file starts on a 4-byte offset: 5 gives 8, 8
// stays 8.
size_t Padded(size_t length) { return (length + 3) & ~size_t(3); }

// Little-endian words within the bytes actually read.
class FileReader {
public:
    FileReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    size_t Left() const { return size_ - at_; }
    bool Word(uint32_t* value)
    {
        if (Left() < 4) return false;
        *value = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 | uint32_t(bytes_[at_ + 2]) << 16 |
                 uint32_t(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    // The padding must be there as well as the name: a 5-byte name with 6 bytes left is refused
    // and nothing is consumed.
    bool Name(uint32_t length, std::string* name)
    {
        if (Left() < Padded(length)) return false;
        name->assign(reinterpret_cast<const char*>(bytes_ + at_), length);
        at_ += Padded(length);
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// The entry is assigned only after all three parts were read, so a failed read leaves it as it
// was.
bool ReadEntry(FileReader& reader, HighScoreEntry& entry)
{
    uint32_t length = 0;
    uint32_t score = 0;
    std::string name;
    if (!reader.Word(&length) || length > kLongestName || !reader.Name(length, &name) || !reader.Word(&score)) return false;
    entry = {std::move(name), int32_t(score)};
    return true;
}

void ReadTable(const uint8_t* bytes, size_t size)
{
    FileReader reader(bytes, size);
    uint32_t magic = 0;
    uint32_t length = 0;
    if (!reader.Word(&magic) || magic != kMagic || !reader.Word(&length) || length > size) return;
    for (size_t rank = 0; rank < HighScores.size(); ++rank) {
        if (ReadEntry(reader, HighScores[rank])) continue;
        for (size_t lost = rank; lost < HighScores.size(); ++lost) HighScores[lost].name.clear();
        return;
    }
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

void HighScore_Init()
{
    for (HighScoreEntry& entry : HighScores) entry = {"<nobody>", 0};
}

void HighScore_Load()
{
    uint64_t size = 0;
    uint8_t* bytes = File_ExistsInSaveArea(kFileName) ? File_ReadSaveFile(kFileName, &size) : nullptr;
    if (bytes != nullptr) {
        ReadTable(bytes, size_t(size));
        MemoryManager_Free(bytes);
    }
    dirty = false;
}

void HighScore_Save()
{
    if (!dirty) return;
    dirty = false;
    std::vector<uint8_t> out;
    PutWord(out, kMagic);
    // Holds the place of the total length, which is known only after the entries are written; ten
    // "<nobody>" entries give 8 + 10 * 16 = 168.
    PutWord(out, 0);
    for (const HighScoreEntry& entry : HighScores) {
        PutWord(out, uint32_t(entry.name.size()));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.resize(out.size() + Padded(entry.name.size()) - entry.name.size(), kNamePadding);
        PutWord(out, uint32_t(entry.score));
    }
    const uint32_t length = uint32_t(out.size());
    for (int b = 0; b < 4; ++b) out[size_t(4 + b)] = uint8_t(length >> (8 * b));
    // A table that cannot be written is lost quietly; the old file stays whole.
    File_WriteSaveFile(kFileName, out.data(), int64_t(out.size()));
}

void HighScore_Add(const char* name, int32_t score)
{
    for (size_t rank = 0; rank < HighScores.size(); ++rank) {
        // Equal scores stay ahead of the newcomer: with 90, 70, 70, 0, adding 70 takes the fourth
        // place.
        if (HighScores[rank].score >= score) continue;
        // Runs from the bottom up, so that no entry is overwritten before it has moved down.
        for (size_t below = HighScores.size() - 1; below > rank; --below) HighScores[below] = std::move(HighScores[below - 1]);
        HighScores[rank] = {name, score};
        dirty = true;
        return;
    }
}

// The reference points into the table, so a later add, load or init changes the text behind it.
const std::string& HighScore_GetName(int32_t place) { return Place(place).name; }

int32_t HighScore_GetScore(int32_t place) { return Place(place).score; }
