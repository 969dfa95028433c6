// The pages the dialogue box shows. Every function that hands the box a page takes its text from
// here, so that one list holds them all and each can be measured against the box: a page must
// wrap into at most 4 lines of the box's width in font 0.
#pragma once

namespace dialogue {

inline constexpr char PowerRestored[] = "Power has been restored!";

// Every page above, in the order the game stores them.
inline constexpr const char* Pages[] = {PowerRestored};

// The lines a page may wrap into: the box is 117 px tall, its text starts 25 px down and font 0's
// lines are 20 px apart.
inline constexpr int MaxLines = 4;

}  // namespace dialogue
