// The primary display's pixel density. Main thread only.
#pragma once

// Dots per inch across and down; false when the back end cannot tell (the offscreen driver).
bool Display_GetDpi(float* x, float* y);
