/*
 * Records GIFs from surfaces for scripts: opening answers an id, each added surface is read back
 * into a temporary pixel block and encoded as a frame, and finishing turns the recording into a
 * buffer. That buffer is either written to a file and freed here, or handed to the script. Each
 * builtin that can stop early sets -1 first.
 */
#include "draw/surfaces/gif_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/buffers/buffer_files.h"
#include "stdlib/gif_recording/gif_recording.h"

namespace {

// The surface's pixel words in a managed block, or null when they cannot be read.
uint32_t* ReadSurface(int32_t surface, int32_t* width, int32_t* height)
{
    *width = GR_Surface_GetWidth(surface);
    *height = GR_Surface_GetHeight(surface);
    // Width and height are filled in even when the read is refused. A block that comes back
    // belongs to the caller, who releases it with MemoryManager_Free.
    D3DTexture* texture = GR_Texture_GetNative(GR_Surface_GetTexture(surface));
    if (texture == nullptr || *width < 1 || *height < 1) return nullptr;
    return GR_Texture_ReadPixels(texture, 0, 0, *width, *height);
}

}  // namespace

void F_GifOpen(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, -1);
    if (argc < 2) {
        ScriptError("gif_open: must specify dimensions for gif");
        return;
    }
    const uint32_t background = argc >= 3 ? ArgUInt32(args, 2) : 0;
    RValueSetReal(&result, Gif_Open(ArgInt32(args, 0), ArgInt32(args, 1), background));
}

void F_GifAddSurface(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RValueSetReal(&result, -1);
    const int32_t gif = ArgInt32(args, 0);
    const int32_t surface = ArgInt32(args, 1);
    const int32_t delay = ArgInt32(args, 2);
    // The position counts just as a pair: with four arguments the lone x is ignored and the frame
    // sits at 0, 0.
    const int64_t x = argc >= 5 ? ArgInt32(args, 3) : 0;
    const int64_t y = argc >= 5 ? ArgInt32(args, 4) : 0;
    const bool learned = argc >= 6 ? ArgInt32(args, 5) != 0 : true;
    if (!Gif_Exists(gif) || !GR_Surface_Exists(surface)) return;
    int32_t width = 0;
    int32_t height = 0;
    // A failed read still answers 0, without a frame.
    if (uint32_t* pixels = ReadSurface(surface, &width, &height)) {
        Gif_AddFrame(gif, pixels, width, height, delay, x, y, learned);
        // The pixels stay owned here, so they are released once the frame has been added.
        MemoryManager_Free(pixels);
    }
    RValueSetReal(&result, 0);
}

void F_GifSave(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const int32_t gif = ArgInt32(args, 0);
    const char* name = ArgString(args, 1);
    // A negative answer means there is no buffer to write or free, and the -1 set above stands.
    const int32_t buffer = Gif_Finish(gif);
    if (buffer < 0) return;
    if (name != nullptr) Buffer_SaveToFile(Buffer_Get(buffer), name, 0, -1);
    Buffer_Free(buffer);
    RValueSetReal(&result, 0);
}

void F_GifSaveBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Gif_Finish(ArgInt32(args, 0)));
}
