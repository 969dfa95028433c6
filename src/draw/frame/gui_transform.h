// A window point taken into GUI coordinates through the matrix the GUI passes keep
// (GUI_InverseMatrix), for the per-device GUI mouse queries and the input code.
#pragma once

struct GuiPoint {
    float x, y;
};

// x' = x·m00 + y·m10 + m30, y' = x·m01 + y·m11 + m31, in single precision.
GuiPoint GuiTransformPoint(float x, float y);
