// Opaque colours as the 32-bit pixels a read-back frame holds (0xAABBGGRR).
#pragma once

#include <cstdint>

inline constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
