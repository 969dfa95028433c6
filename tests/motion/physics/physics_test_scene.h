// Scenes built straight with the library, for the physics tests to run in a world of ours and
// in a library world side by side, and the blocks of particles the particle tests build on.
#pragma once

#include "motion/physics/particles/particle_system.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdint>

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

// A group of columns x rows particles one diameter apart, centred at `centre`. The grid lies on
// whole diameters of the shape's frame, so an even count's middle is half a diameter off the
// frame's origin, and an odd count's on a grid point.
inline PhysicsParticleGroup* AddParticleBlock(PhysicsParticleSystem& particles, uint32_t flags, uint32_t groupFlags,
                                              int columns, int rows, b2Vec2 centre, b2Vec2 velocity = {0, 0})
{
    const float diameter = 2 * particles.radius;
    const b2Vec2 half(0.5f * diameter * float(1 - columns % 2), 0.5f * diameter * float(1 - rows % 2));
    b2PolygonShape box;
    box.SetAsBox(0.5f * diameter * float(columns) - 0.01f * diameter, 0.5f * diameter * float(rows) - 0.01f * diameter, half, 0);
    PhysicsParticleGroupDef definition;
    definition.particleFlags = flags;
    definition.groupFlags = groupFlags;
    definition.position = centre - half;
    definition.linearVelocity = velocity;
    PhysicsParticleGroup* group = particles.CreateGroup(definition, box);
    EXPECT_NE(group, nullptr);
    if (group != nullptr) {
        EXPECT_EQ(group->last - group->first, columns * rows);
    }
    return group;
}
