// Scenes built straight with the library, for the physics tests to run in a world of ours and
// in a library world side by side.
#pragma once

#include <box2d/box2d.h>

// A square body of this half side (metres) and density 1 at (x, y).
inline b2Body* AddBox(b2World& world, b2BodyType type, float x, float y, float half)
{
    b2BodyDef definition;
    definition.type = type;
    definition.position.Set(x, y);
    b2Body* body = world.CreateBody(&definition);
    b2PolygonShape shape;
    shape.SetAsBox(half, half);
    body->CreateFixture(&shape, 1.0f);
    return body;
}
