// The save area's cached prefix: made from the user's data folder and the game's project name the
// first time a file name is resolved, and forgotten when a game ends, since the next game of a
// restart may have another name.
#pragma once

void SaveFolder_Reset();
