// The table of the ten best scores, each with a name, best first. It lives in memory only until
// the save area keeps it in a file. Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t HighScorePlaces = 10;

// Every place: the name "<nobody>" and score 0.
void HighScore_Init();
// Takes the first place, from the best, whose score is below `score`; the places from it down
// move down one (the tenth drops off). A score no better than any place changes nothing.
void HighScore_Add(const char* name, int32_t score);
// Places count from 1 (best) to 10; any other place reads as an empty name and score 0.
const std::string& HighScore_GetName(int32_t place);
int32_t HighScore_GetScore(int32_t place);
