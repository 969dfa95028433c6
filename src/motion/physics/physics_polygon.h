// The check every polygon passes before the library makes it: fixtures' polygons, particle
// groups' shapes and the polygons particles are deleted in. The library ends the process over a
// polygon it cannot make, so its own steps (welding, the convex hull, the hull's area) are taken
// here first on the same points, in the same single-precision arithmetic.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

// Null when b2PolygonShape::Set takes the `count` points; else the text of the library's check
// the points would fail. A coordinate that is not finite, or a step whose arithmetic (the hull's
// area included) leaves the finite numbers, fails the area check.
const char* PhysicsPolygon_RefusedCheck(const b2Vec2* points, int32_t count);
