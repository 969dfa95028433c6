// The decision, after shutdown, whether the runner starts again in the same process: a game
// given "-exit <file>" hands over to that file when it ends. Called by RunnerMain on the main
// thread; a restart's command line always holds exactly the two tokens "-game" and the file.
#pragma once

// When an "-exit" file was given: the current command line becomes "-game" and that file, the
// restart flag is set and the "-exit" setting is cleared.
void RestartDecision();
