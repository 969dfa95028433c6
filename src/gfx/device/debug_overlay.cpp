#include "gfx/device/debug_overlay.h"

#include "core/builtins/builtin_arguments.h"
#include "core/runtime/startup_settings.h"

float FpsReal = 0;
int32_t DebugOverlayFrame = 0;

void DebugOverlay_PushMarker(const char*, uint32_t) {}

void DebugOverlay_PopMarker() {}

void DebugOverlay_Init() {}

void DebugOverlay_BeginFrame() { ++DebugOverlayFrame; }

void DebugOverlay_EndFrame() {}

uint32_t DebugOverlayFlags() { return Startup.audioDebugWord; }

void DebugOverlay_SetFlag(uint32_t flag, bool on)
{
    if (on) {
        Startup.audioDebugWord |= flag;
    } else {
        Startup.audioDebugWord &= ~flag;
    }
}

void DebugOverlay_ShowBuiltin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DebugOverlay_SetFlag(DebugOverlayFlag_Shown, ArgBool(args, 0));
}
