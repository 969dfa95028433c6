#include "shell/input/high_score.h"

#include <array>

namespace {

struct HighScoreEntry {
    std::string name;
    int32_t score = 0;
};

std::array<HighScoreEntry, HighScorePlaces> Entries;
const HighScoreEntry NoPlace;

const HighScoreEntry& Place(int32_t place)
{
    return place >= 1 && place <= HighScorePlaces ? Entries[size_t(place - 1)] : NoPlace;
}

}  // namespace

void HighScore_Init()
{
    for (HighScoreEntry& entry : Entries) entry = {"<nobody>", 0};
}

void HighScore_Add(const char* name, int32_t score)
{
    for (size_t rank = 0; rank < Entries.size(); ++rank) {
        if (Entries[rank].score >= score) continue;
        for (size_t below = Entries.size() - 1; below > rank; --below) Entries[below] = std::move(Entries[below - 1]);
        Entries[rank] = {name, score};
        return;
    }
}

const std::string& HighScore_GetName(int32_t place) { return Place(place).name; }

int32_t HighScore_GetScore(int32_t place) { return Place(place).score; }
