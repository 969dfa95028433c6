/*
 * Draws a physics world, or one body with its joints, as 2D primitives for debugging. In the world
 * path, PhysicsDebug_DrawWorld hands the renderer to the library, whose DebugDraw calls back the
 * Draw methods for whatever the flags select. Each callback sets the draw colour itself and
 * divides metres by the shared scale to reach pixels. PhysicsDebug_DrawBody bypasses the renderer
 * and walks the body's fixture and joint lists directly, so it leaves the draw colour alone.
 */
#include "motion/physics/physics_debug_render.h"

#include "draw/shapes/primitives.h"
#include "gfx/state/draw_state.h"
#include "motion/physics/physics_joint.h"

namespace {

// The mask wraps instead of clamping: 0.5 gives 128 and 0.9 gives 230 (230.4 truncated), while
// values from 1.0 up start again at 0.
int32_t Byte(float component) { return int32_t(component * 256.0f) & 0xFF; }

void SetColour(const b2Color& colour)
{
    GR_Draw_SetColor(int32_t(GR_MakeColor(Byte(colour.r), Byte(colour.g), Byte(colour.b))));
}

// The scale is metres per pixel, hence the division: at 0.1, a point 5 m along lands on pixel 50.
void Line(b2Vec2 from, b2Vec2 to, float scale) { GR_Draw_Line(from.x / scale, from.y / scale, to.x / scale, to.y / scale); }

}  // namespace

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    SetColour(colour);
    for (int32 i = 0; i < count; ++i) Line(vertices[i], vertices[(i + 1) % count], scale);
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    SetColour(colour);
    // Fans triangles out from vertex 0, which fills the shape exactly because the library's
    // polygons are convex. Five vertices give 0-1-2, 0-2-3 and 0-3-4; fewer than three give
    // nothing.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(vertices[0].x / scale, vertices[0].y / scale, vertices[i].x / scale, vertices[i].y / scale,
                         vertices[i + 1].x / scale, vertices[i + 1].y / scale, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    SetColour(colour);
    GR_Draw_Ellipse((centre.x - radius) / scale, (centre.y - radius) / scale, (centre.x + radius) / scale,
                    (centre.y + radius) / scale, true);
}

// The axis is ignored, so a filled circle does not show its body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    SetColour(colour);
    GR_Draw_Ellipse((centre.x - radius) / scale, (centre.y - radius) / scale, (centre.x + radius) / scale,
                    (centre.y + radius) / scale, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& from, const b2Vec2& to, const b2Color& colour)
{
    SetColour(colour);
    Line(from, to, scale);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform)
{
    constexpr float Axis = 0.4f;
    // Colour numbers hold red in the lowest byte, so this is red and 0xFF0000 below is blue.
    GR_Draw_SetColor(0x0000FF);
    Line(transform.p, transform.p + Axis * transform.q.GetXAxis(), scale);
    GR_Draw_SetColor(0xFF0000);
    Line(transform.p, transform.p + Axis * transform.q.GetYAxis(), scale);
}

void PhysicsDebug_DrawWorld(b2World& world, CPhysicsDebugRender& render, uint32_t scriptFlags)
{
    // The bits are translated one by one because the library numbers its flags differently: script
    // bit 4 means centres of mass, but the library's 4 means bounding boxes.
    uint32 flags = 0;
    if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
    if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
    if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
    if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
    render.SetFlags(flags);
    // The world keeps this pointer after the call, so the renderer must outlive any later
    // DebugDraw on the same world.
    world.SetDebugDraw(&render);
    world.DebugDraw();
    render.SetFlags(0);
}

void PhysicsDebug_DrawBody(const b2Body& body, float scale)
{
    const b2Vec2 origin = body.GetPosition();
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float radius = shape->m_radius;
            GR_Draw_Ellipse((origin.x - radius) / scale, (origin.y - radius) / scale, (origin.x + radius) / scale,
                            (origin.y + radius) / scale, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const b2Transform& transform = body.GetTransform();
            // Vertices are stored relative to the body, so b2Mul rotates and moves each into the
            // world before it is scaled. Edge and chain shapes match neither branch and draw
            // nothing.
            for (int32 i = 0; i < polygon->m_count; ++i)
                Line(b2Mul(transform, polygon->m_vertices[i]), b2Mul(transform, polygon->m_vertices[(i + 1) % polygon->m_count]),
                     scale);
        }
    }
    for (const b2JointEdge* edge = body.GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
        // The record's kind comes first because the library reports a rope as a distance joint.
        // With its record, a rope matches no branch below and is not drawn.
        const int32_t kind = record != nullptr ? record->kind : int32_t(joint->GetType());
        const b2Vec2 a = joint->GetAnchorA();
        if (kind == CPhysicsJoint::Revolute) {
            // The cross is sized after scaling, so it stays 4 pixels wide at any scale.
            const float ax = a.x / scale;
            const float ay = a.y / scale;
            GR_Draw_Line(ax - 2, ay - 2, ax + 2, ay + 2);
            GR_Draw_Line(ax - 2, ay + 2, ax + 2, ay - 2);
        } else if (kind == CPhysicsJoint::Prismatic) {
            Line(a, origin, scale);
        } else if (kind == CPhysicsJoint::Distance) {
            Line(a, joint->GetAnchorB(), scale);
        } else if (kind == CPhysicsJoint::Pulley) {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // Only this body's side of the pulley is drawn, from its own anchor up to the matching
            // ground anchor, followed by the line between the two ground anchors.
            const bool first = joint->GetBodyA() == &body;
            Line(first ? a : joint->GetAnchorB(), first ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB(), scale);
            Line(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB(), scale);
        }
    }
}
