// Recording: capture endpoints listed for scripts, recorders started and stopped on them, and the
// audio tick's delivery of what each recorder has captured, about ten times a second, as 16-bit
// mono buffers at 16000 Hz attached to async events. Main thread only.
#pragma once


// Lists the capture endpoints again; their count.
int Audio_EnumerateRecordingDevices();
// A ds_map describing the device, or -1.
int Audio_GetRecorderInfo(int device);
// The recorder index, or -1.
int Audio_StartRecording(int device);
// 0, or -1 when the recorder is not recording.
int Audio_StopRecording(int recorder);
// Posts what every recording recorder holds once it is more than a tenth of a second.
void Audio_DeliverRecordings();
// Stops every recorder and empties the table.
void Audio_FreeRecordings();
