// The video_* builtins over the video player (io/video): open a video beside the game, in its
// save area or one the player chose, or at an http(s) URL; control it; and draw its current
// picture through a surface of the video's size. Registered in the platform module's table.
// Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void F_VideoOpen(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoClose(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// [status, surface, -1]; [-1, -1, -1] without a video or a picture.
void F_VideoDraw(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoSetVolume(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoPause(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoResume(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoEnableLoop(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoSeekTo(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoGetDuration(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoGetPosition(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoGetStatus(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoGetFormat(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoIsLooping(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VideoGetVolume(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

// At game end: the player, the video surface and the frame copy go.
void VideoBuiltins_EndGame();
