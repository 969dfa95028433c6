// The table of the ten best scores, each with a name, best first, kept in "hiscore.dat" in the
// save area: loaded at the module registration, saved at shutdown when an addition changed it.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t HighScorePlaces = 10;

// Every place: the name "<nobody>" and score 0.
void HighScore_Init();
// Reads "hiscore.dat"; a missing file, a wrong mark or a file shorter than its stated length
// leaves the table as it is. An entry that is not wholly in the file, or whose name is longer
// than 256 bytes, stops the reading there: it and the places after it lose their names.
void HighScore_Load();
// Replaces "hiscore.dat" whole when an addition changed the table since the last load or save.
void HighScore_Save();
// Takes the first place, from the best, whose score is below `score`; the places from it down
// move down one (the tenth drops off). A score no better than any place changes nothing.
void HighScore_Add(const char* name, int32_t score);
// Places count from 1 (best) to 10; any other place reads as an empty name and score 0.
const std::string& HighScore_GetName(int32_t place);
int32_t HighScore_GetScore(int32_t place);
