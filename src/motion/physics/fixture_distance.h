// The distance from a point to one child shape of a fixture placed where its body stands, skin
// included, through the library's distance routine: the particle solver meets fixtures by it, and
// the tests and benchmarks that check or mirror the solver measure alike.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cstdint>

// The distance (0 when the point lies inside the shape) from a point to one child shape placed at
// `place`, skin included, and, as pointA, the shape's nearest point.
inline b2DistanceOutput DistanceToShape(const b2Shape& shape, int32_t child, const b2Transform& place, b2Vec2 point)
{
    b2DistanceInput input;
    input.proxyA.Set(&shape, child);
    input.proxyB.Set(&point, 1, 0);
    input.transformA = place;
    input.transformB.SetIdentity();
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output;
}

// The same for the fixture where its body stands.
inline b2DistanceOutput DistanceToFixture(const b2Fixture& fixture, int32_t child, b2Vec2 point)
{
    return DistanceToShape(*fixture.GetShape(), child, fixture.GetBody()->GetTransform(), point);
}
