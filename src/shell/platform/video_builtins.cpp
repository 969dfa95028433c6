/*
 * Backs the script calls that open, steer and draw a video. The control calls hand over to the
 * player and answer 0. Drawing has state of its own, kept in VideoDraw between calls: a surface
 * and a pixel copy of the same size. A video_draw checks the player's status, makes or resizes
 * that pair, copies the current picture into the buffer and uploads it to the surface, whose index
 * goes back to the script. The pair is released when video_draw finds a status other than 0, and
 * at game end.
 */
#include "shell/platform/video_builtins.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/streams/buffer.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/buffers/buffer_graphics.h"
#include "io/sandbox/sandbox_files.h"
#include "io/video/video_playback.h"
#include "platform/system/file_system.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// The surface video_draw shows the picture in, and the copy of the picture it fills the surface
// from. The copy is the player's own, outside the buffer table: no script can delete it or reuse
// its index.
struct VideoDrawState {
    int32_t surface = -1;
    // The size of both the surface and the copy: 1 by 1 until the player knows the video's size.
    int32_t width = -1, height = -1;
    std::unique_ptr<IBuffer> frame;
};

VideoDrawState VideoDraw;

bool IsWebUrl(const char* text)
{
    return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
}

// The game's folder first, then the save area and the folders and files the whitelists allow
// (one the player chose in an open dialog), then an http(s) URL; nothing else.
bool ResolveSource(const char* name, MediaSource* source)
{
    if (File_ExistsInBundle(name)) source->descriptor = File_OpenBundleFile(name);
    else if (File_ExistsInSaveArea(name)) source->descriptor = File_OpenSaveFile(name);
    else if (IsWebUrl(name)) source->url = name;
    // A file that exists but opens as kNoFile leaves the URL empty as well, so it counts as not
    // found.
    return source->descriptor != kNoFile || !source->url.empty();
}

void FreeDrawState()
{
    // The script got this index from video_draw and may have freed the surface itself, hence the
    // check before freeing.
    if (VideoDraw.surface >= 0 && GR_Surface_Exists(VideoDraw.surface)) GR_Surface_Free(VideoDraw.surface, false);
    VideoDraw = VideoDrawState{};
}

void NewFrameBuffer(int32_t size) { VideoDraw.frame = std::make_unique<Buffer_Standard>(size, BufferKind_Fixed, 1); }

// The video's size once it is known; a surface and a copy of that size.
void FollowVideoSize()
{
    const int32_t width = Video_GetWidth(), height = Video_GetHeight();
    // A size of 0 means the player does not know it yet: the present pair stays in use.
    if (width == 0 || height == 0 || (width == VideoDraw.width && height == VideoDraw.height)) return;
    VideoDraw.width = width;
    VideoDraw.height = height;
    if (VideoDraw.surface >= 0 && GR_Surface_Exists(VideoDraw.surface)) {
        GR_Surface_Free(VideoDraw.surface, false);
        DebugConsolePrintf("Surface Free");
    }
    if (VideoDraw.frame) DebugConsolePrintf("Buffer delete");
    // The depth setting is global. It is off just for this surface, which holds a flat picture,
    // and put back so that surfaces made later are not affected.
    const bool depth = GR_SurfaceDepthEnabled;
    GR_SurfaceDepthEnabled = false;
    VideoDraw.surface = GR_Surface_Create(width, height, -1);
    GR_SurfaceDepthEnabled = depth;
    // Four bytes a pixel: a 1280 by 720 video needs 3,686,400 bytes.
    const int32_t size = width * height * 4;
    NewFrameBuffer(size);
    DebugConsolePrintf("Surface Created!!! %d; W: %d H: %d\n", VideoDraw.surface, width, height);
    // The copy has no index in the buffer table, so the message prints 0 for it.
    DebugConsolePrintf("CreateBuffer!!! %d; size: %d\n", 0, size);
}

void AnswerNoVideo(RValue& result) { CreateArray(&result, 3, -1.0, -1.0, -1.0); }

}  // namespace

void F_VideoOpen(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    const char* name = ArgString(args, 0);
    MediaSource source;
    if (!ResolveSource(name, &source)) {
        DebugConsolePrintf("video_open: cannot open '%s'\n", name);
        return;
    }
    // The player takes over the source, including an open descriptor, so nothing is closed here.
    Video_Open(std::move(source));
}

void F_VideoClose(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(0);
    // The surface and the copy stay until a later video_draw sees the changed status, or until the
    // game ends.
    Video_Close();
}

void F_VideoDraw(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    if (Video_GetDrawStatus() != 0) {
        FreeDrawState();
        return AnswerNoVideo(result);
    }
    if (VideoDraw.surface < 0 || !GR_Surface_Exists(VideoDraw.surface)) {
        // Setting the size back to 1 by 1 makes FollowVideoSize see a difference. If a 640 by 360
        // surface was lost, this same call replaces it at full size.
        VideoDraw.width = VideoDraw.height = 1;
        VideoDraw.surface = GR_Surface_Create(1, 1, -1);
        DebugConsolePrintf("Surface Created!!! %d", VideoDraw.surface);
        NewFrameBuffer(4);
        DebugConsolePrintf("CreateBuffer!!! %d", 0);
    }
    FollowVideoSize();
    // No picture yet: the answer is the same as without a video, but the surface is kept for the
    // next call.
    if (!Video_CopyFrame(VideoDraw.frame->data, VideoDraw.width, VideoDraw.height)) return AnswerNoVideo(result);
    Buffer_SetSurface(VideoDraw.frame.get(), VideoDraw.surface, 0);
    CreateArray(&result, 3, double(Video_GetDrawStatus()), double(VideoDraw.surface), -1.0);
}

void F_VideoSetVolume(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    Video_SetVolume(ArgReal(args, 0));
}

void F_VideoPause(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(0);
    Video_Pause();
}

void F_VideoResume(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(0);
    Video_Resume();
}

void F_VideoEnableLoop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    // Script truth: above 0.5 is true, so 1 turns looping on, while 0.5 and 0 turn it off.
    Video_SetLoop(ArgReal(args, 0) > 0.5);
}

void F_VideoSeekTo(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    Video_SeekTo(ArgReal(args, 0));
}

void F_VideoGetDuration(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Video_GetDuration());
}

void F_VideoGetPosition(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Video_GetPosition());
}

void F_VideoGetStatus(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Video_GetStatus());
}

// Pictures come as 32-bit pixels in the surfaces' byte order.
void F_VideoGetFormat(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(0); }

void F_VideoIsLooping(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Video_IsLooping() ? 1 : 0);
}

void F_VideoGetVolume(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Video_GetVolume());
}

void VideoBuiltins_EndGame()
{
    Video_EndGame();
    FreeDrawState();
}
