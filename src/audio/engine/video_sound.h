// The video player's sound through the audio engine: a source of its own (as sync groups have),
// under the buses and the master gain, kept four blocks of about 50 ms ahead. Installed for the
// video player while the engine runs.
#pragma once

void VideoSound_Install();
void VideoSound_Uninstall();
