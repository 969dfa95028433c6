// The splash: "splash.png" beside the game, shown fitted into the window for the five frames of
// main initialisation before the first room. Main thread only.
#pragma once

// True when "splash.png" lies beside the game.
bool Splash_IsAvailable();
// Draws splash frame `frame` into the current frame (from the second frame on it then waits half
// a second); frame -1 frees the image and its texture.
void Splash_Draw(int frame);
// The five frames of start-up: each begun, cleared to black, drawn, presented and pumped.
void Splash_Show();
