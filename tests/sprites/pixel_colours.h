// The opaque colours the drawing tests read back, as the pixel words of the frame (red lowest).
#pragma once

#include <cstdint>

inline constexpr uint32_t Black = 0xFF000000u, Red = 0xFF0000FFu, Green = 0xFF00FF00u, Blue = 0xFFFF0000u, White = 0xFFFFFFFFu;
