// CPhysicsDebugRender: the library's debug drawing in room pixels over the 2D primitives (lines,
// ellipses, triangles in the draw colour), for physics_world_draw_debug; and the direct drawing of
// one body and its joints for physics_draw_debug. A library colour becomes bytes of
// component x 256 truncated to the low 8 bits (1.0 gives 0), keeping the draw alpha.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsDebugRender final : public b2Draw {
public:
    explicit CPhysicsDebugRender(const float& pixelsToMetres) : scale(pixelsToMetres) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& from, const b2Vec2& to, const b2Color& colour) override;
    // Red along the body's x axis and blue along its y axis, 0.4 m each.
    void DrawTransform(const b2Transform& transform) override;
    // Edges and chains draw their vertices as points, which the runner leaves out.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    const float& scale;
};

// Script bits 1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes, 64 pairs; 16 and 32 are
// ignored. The library's flags are 0 again afterwards.
void PhysicsDebug_DrawWorld(b2World& world, CPhysicsDebugRender& render, uint32_t scriptFlags);
// One body's fixtures (circles around the body's position, polygons as outlines) and its joints,
// in the current draw colour.
void PhysicsDebug_DrawBody(const b2Body& body, float pixelsToMetres);
