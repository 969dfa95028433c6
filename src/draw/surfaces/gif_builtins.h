// gif_open, gif_add_surface, gif_save and gif_save_buffer: scripts record animated GIFs from
// surfaces. The encoding is stdlib/gif_recording's; these read the surface's pixels and write
// the finished GIF into the save area or hand its buffer over. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// (width, height [, background colour]): the GIF's id, or -1.
void F_GifOpen(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// (gif, surface, delay [, x, y [, palette mode]]): 0, or -1 for an unknown GIF or surface. Mode 0
// is the fixed palette; any other mode, and the default, a palette learned for the frame.
void F_GifAddSurface(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// (gif, file name): 0 once written, -1 for an unknown GIF.
void F_GifSave(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// (gif): the buffer holding the GIF, now the caller's, or -1.
void F_GifSaveBuffer(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
