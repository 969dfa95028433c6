// What the frame driver needs of audio: the tick once per frame, under the runner lock before the
// frame is drawn, and the poll of the streams after each event pass. Main thread only.
#pragma once

// Stamps the tick times the layer's sources start from, moves gain ramps, counts fades and
// refreshes the gain of every playing voice.
void Audio_Tick();
// Feeds streamed voices when the streaming threads could not be made; nothing until they exist.
void Audio_PollStreams();
