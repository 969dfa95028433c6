// The GUI layer's coordinate space: its size, or the window laid 1:1 under it scaled and offset
// (maximise). The display builtins set it; the draw-GUI passes read it. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

constexpr float kGuiOffsetUnset = 2147483648.0f;

struct GuiSettingsRecord {
    // Below 0 follows the application surface, or the back buffer when there is none.
    int32_t width = -1, height = -1;
    bool maximise = false;
    float offsetX = kGuiOffsetUnset, offsetY = kGuiOffsetUnset;  // added to the centred origin
    float scaleX = 1.0f, scaleY = 1.0f;
};

extern GuiSettingsRecord GuiSettings;

// The GUI space's width and height in GUI units: the size divided by the scale, a scale of 0 (or
// NaN) counting as 1, truncated with saturation.
int32_t GUI_GetWidth();
int32_t GUI_GetHeight();

// The application surface and GUI-layer builtins, registered in the platform module's table.
// The GUI size and maximise setters rebuild the GUI transform when a Draw GUI event calls them.
void F_ApplicationSurfaceEnable(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ApplicationSurfaceIsEnabled(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ApplicationSurfaceDrawEnable(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// [left, top, right, bottom] of the application surface on the back buffer.
void F_ApplicationGetPosition(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_DisplaySetGuiSize(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_DisplaySetGuiMaximise(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_DisplayGetGuiWidth(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_DisplayGetGuiHeight(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
