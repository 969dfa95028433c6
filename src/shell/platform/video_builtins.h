// The video_* builtins over the video player (io/video): open a video beside the game, in its
// save area or one the player chose, or at an http(s) URL; control it; and draw its current
// picture through a surface of the video's size. Registered in the platform module's table.
// Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void Video_OpenBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_CloseBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// [status, surface, -1]; [-1, -1, -1] without a video or a picture.
void Video_DrawBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_SetVolumeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_PauseBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_ResumeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_EnableLoopBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_SeekToBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_GetDurationBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_GetPositionBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_GetStatusBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_GetFormatBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_IsLoopingBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Video_GetVolumeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

// At game end: the player, the video surface and the frame copy go.
void VideoBuiltins_EndGame();
