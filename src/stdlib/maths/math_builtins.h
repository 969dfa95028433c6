// The numeric builtins of the maths module: rounding, powers and logarithms, trigonometry whose
// tiny results snap to 0 under the maths epsilon, aggregates, single-precision geometry in
// degrees (y grows downwards), random numbers on the one generator, and the epsilon itself.
// Main thread only.
#pragma once

#include <cstdint>

// random .. lerp, in the module's order.
void Math_RegisterNumberBuiltins();
// point_distance .. angle_difference, in the module's order.
void Math_RegisterGeometryBuiltins();

// The arithmetic compiled code calls without an argument array.
double Math_IRandomRange(int64_t a, int64_t b);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
float Math_PointDirection(float x1, float y1, float x2, float y2);
double Math_DegToRad(double degrees);
