/*
 * Maps a point at z 0 through GUI_InverseMatrix, without dividing by w.
 */
#include "draw/frame/gui_transform.h"

#include "draw/frame/room_draw.h"

GuiPoint GuiTransformPoint(float x, float y)
{
    const float* m = GUI_InverseMatrix;
    return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
}
