// The prefix of the game's save folder (game_save_id). Until the save folder is built there is
// none: the empty text. Main thread only.
#pragma once

const char* GetSavePrePend();
