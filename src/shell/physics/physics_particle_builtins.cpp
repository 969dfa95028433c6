// The physics_particle_* builtins: particles of the current room's world made one by one or in
// groups, deleted by index, region or group, flagged, read back as numbers or exported to
// buffers, and the particle system's parameters. Script units are pixels and degrees.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The current room's world, or null after "<name>() The current room does not have a physics
// world representation".
CPhysicsWorld* WorldFor(const char* name)
{
    // Having no room at all is treated like a room without physics. Callers must test the result
    // before using it, since null comes back after the report, and the name they pass becomes the
    // start of the message.
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) ScriptError("%s() The current room does not have a physics world representation", name);
    return world;
}

// Red is in the lowest byte of the script's colour: 0x336699 gives red 153, green 102 and blue 51.
// Alpha comes from a separate argument, a fraction that PhysicsParticle_AlphaByte turns into a
// byte.
PhysicsParticleColour Colour(const RValue* args, int32_t colourAt, int32_t alphaAt)
{
    const uint32_t colour = ArgUInt32(args, colourAt);
    return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
            PhysicsParticle_AlphaByte(ArgFloat(args, alphaAt))};
}

// Reads two neighbouring arguments in pixels and multiplies both by the world's factor: with a
// scale of 0.1, the pair 50, 20 becomes about 5, 2.
b2Vec2 Metres(const RValue* args, int32_t at, float scale)
{
    return b2Vec2(ArgFloat(args, at) * scale, ArgFloat(args, at + 1) * scale);
}

void F_PhysicsParticleCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Stays the result when there is no world; otherwise it is replaced by what Create returns.
    result = RValue_Real(-1);
    CPhysicsWorld* world = WorldFor("physics_particle_create");
    if (world == nullptr) return;
    const float scale = world->pixelsToMetres;
    // Both pairs, at 1 and 3, are scaled by the same factor, so the particle system works purely
    // in world units. The colour at 5 and its alpha at 6 are merged into one value.
    result = RValue_Real(world->Particles().Create(ArgUInt32(args, 0), Metres(args, 1, scale), Metres(args, 3, scale),
                                                   Colour(args, 5, 6), ArgInt32(args, 7)));
}

void F_PhysicsParticleDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_delete");
    if (world == nullptr) return;
    const int32_t index = ArgInt32(args, 0);
    PhysicsParticleSystem& particles = world->Particles();
    // The particle is only marked here. The bit is added with an or, so its other flags survive,
    // and the arrays are not compacted by this call, so the indexes of other particles do not
    // shift. An index out of range is ignored without a report.
    if (index >= 0 && index < particles.Count()) particles.flags[size_t(index)] |= PhysicsParticleSystem::Zombie;
}

// Takes pixels and returns world units, the same sum as Metres but as the PhysicsVector that the
// world's region calls expect.
PhysicsVector Pixels(const RValue* args, int32_t at, float scale)
{
    return {ArgFloat(args, at) * scale, ArgFloat(args, at + 1) * scale};
}

void F_PhysicsParticleDeleteRegionCircle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The radius must be scaled along with the centre, or the circle would be measured in two
    // different units.
    if (CPhysicsWorld* world = WorldFor("physics_particle_delete_region_circle"))
        world->DeleteParticlesInCircle(Pixels(args, 0, world->pixelsToMetres), ArgFloat(args, 2) * world->pixelsToMetres);
}

void F_PhysicsParticleDeleteRegionBox(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_box");
    if (world == nullptr) return;
    const float scale = world->pixelsToMetres;
    // The two lengths are scaled like the position and passed on with their sign, without a check
    // here for zero or negative sizes.
    world->DeleteParticlesInBox(Pixels(args, 0, scale), ArgFloat(args, 2) * scale, ArgFloat(args, 3) * scale);
}

// x, y pairs of a ds_list; an odd last entry is left out.
void F_PhysicsParticleDeleteRegionPoly(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_poly");
    if (world == nullptr) return;
    // The lookup is limited to the list kind, which is what makes the cast to CDS_List valid. The
    // world is checked earlier, so without one a wrong list is not reported.
    auto* list = static_cast<CDS_List*>(DsTable_Find(DsKind_List, ArgInt32(args, 0)));
    if (list == nullptr) {
        ScriptErrorText("Data structure with index does not exist.");
        return;
    }
    std::vector<PhysicsVector> points;
    // Testing i + 1 keeps the second read of each pair inside the list: five entries give the
    // pairs 0, 1 and 2, 3, and entry 4 is dropped. Each item is passed to ArgFloat as an argument
    // array of one, so list entries are converted just as direct arguments are.
    for (int32_t i = 0; i + 1 < list->Size(); i += 2)
        points.push_back({ArgFloat(list->GetItem(i), 0) * world->pixelsToMetres,
                          ArgFloat(list->GetItem(i + 1), 0) * world->pixelsToMetres});
    // The points go on in list order and whatever their number, so an empty list reaches the world
    // as an empty polygon.
    world->DeleteParticlesInPolygon(points);
}

void F_PhysicsParticleSetFlags(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_set_flags");
    if (world == nullptr) return;
    const int32_t index = ArgInt32(args, 0);
    PhysicsParticleSystem& particles = world->Particles();
    // This replaces the whole flag word, where deletion adds a single bit. Flags that should stay
    // must be part of the new value, and a Zombie mark still waiting on the particle is
    // overwritten too.
    if (index >= 0 && index < particles.Count()) particles.flags[size_t(index)] = ArgUInt32(args, 1);
}

void F_PhysicsParticleSetCategoryFlags(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_set_category_flags");
    if (world == nullptr) return;
    // Category 0 stands for every particle, so it cannot be used to pick out just those whose
    // userData is 0.
    const int32_t category = ArgInt32(args, 0);
    const uint32_t flags = ArgUInt32(args, 1);
    PhysicsParticleSystem& particles = world->Particles();
    // Like the version for one particle, this overwrites the flags of each match and does not
    // merge them.
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (category == 0 || particles.userData[size_t(i)] == category) particles.flags[size_t(i)] = flags;
}

void F_PhysicsParticleCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    CPhysicsWorld* world = WorldFor("physics_particle_count");
    // Without a world the answer is -1, so a script can tell that case from a world that holds no
    // particles.
    result = RValue_Real(world != nullptr ? world->Particles().Count() : -1);
}

// The selected fields of particles [first, last) written at the buffer's position, which is then
// put back: 1 flags (u32), 2 position (two f32, pixels), 4 velocity (two f32, pixels), 8 colour
// (u32 0xAARRGGBB), 16 category (s32).
void ExportParticles(const CPhysicsWorld& world, PhysicsParticleSystem& particles, int32_t bufferIndex, uint32_t fields,
                     int32_t first, int64_t last)
{
    // The buffer is looked up before the range is checked, so a bad buffer index is reported even
    // when there would be nothing to write.
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        ScriptErrorText("Illegal Buffer Index");
        return;
    }
    // A range that does not fit is dropped silently and whole, never cut to size. With no
    // particles, first = 0 already fails against a count of 0, so exporting an empty system writes
    // nothing. The end is 64 bits wide so that a caller can add 1 to the largest index without
    // overflow.
    if (first < 0 || first >= particles.Count() || last < first || last > particles.Count()) return;
    // A relative move by 0 leaves the position alone and returns it, to be restored after the
    // loop.
    const int32_t position = buffer->Seek(1, 0);
    // The particle system stores metres, so lengths are divided by the factor that the creating
    // builtins multiplied by.
    const float scale = world.pixelsToMetres;
    // Every value travels as a double, which holds any 32-bit integer exactly, so flags and
    // colours lose nothing on the way to the buffer.
    const auto write = [buffer](int32_t type, double value) {
        const RValue number = RValue_Real(value);
        buffer->Write(type, &number);
    };
    // The int counter is enough although last is wider, because the check above has kept last
    // within the particle count.
    for (int32_t i = first; i < last; ++i) {
        const size_t at = size_t(i);
        // The fields of one particle are written together in this fixed order, and an unselected
        // field leaves no gap. With fields = 3 a particle takes one u32 and two f32, 12 bytes of
        // values; with all five bits, 31, it takes 28. Code that reads the buffer depends on this
        // order.
        if (fields & 1) write(BufferType_U32, particles.flags[at]);
        if (fields & 2) {
            write(BufferType_F32, particles.positions[at].x / scale);
            write(BufferType_F32, particles.positions[at].y / scale);
        }
        if (fields & 4) {
            write(BufferType_F32, particles.velocities[at].x / scale);
            write(BufferType_F32, particles.velocities[at].y / scale);
        }
        if (fields & 8) {
            const PhysicsParticleColour c = particles.colours[at];
            // The casts come before the shifts because a byte would be promoted to a signed int,
            // where an alpha of 128 or more shifted by 24 reaches the sign bit. Red and blue trade
            // places against the script's own colour: 0x336699 at full alpha is exported as
            // 0xFF996633.
            write(BufferType_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b)));
        }
        if (fields & 16) write(BufferType_S32, particles.userData[at]);
    }
    // The script can read the data at once from where it stood, without seeking back. A second
    // export without a seek in between writes over the first.
    buffer->Seek(0, position);
}

void F_PhysicsParticleGetData(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The data is delivered through the buffer only; the result remains -1 after a successful
    // export as well.
    result = RValue_Real(-1);
    CPhysicsWorld* world = WorldFor("physics_particle_data");
    if (world == nullptr) return;
    // The full range is passed, so the data holds one record for each particle in index order.
    ExportParticles(*world, world->Particles(), ArgInt32(args, 0), ArgUInt32(args, 1), 0, world->Particles().Count());
}

void F_PhysicsParticleGetDataParticle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(-1);
    CPhysicsWorld* world = WorldFor("physics_particle_get_data_particle");
    if (world == nullptr) return;
    const int32_t index = ArgInt32(args, 0);
    // The index is widened before 1 is added, so the largest int does not wrap round; the range
    // check in ExportParticles then turns it away. Here the buffer is argument 1 and the field
    // mask 2, since the particle index comes first.
    ExportParticles(*world, world->Particles(), ArgInt32(args, 1), ArgUInt32(args, 2), index, int64_t{index} + 1);
}

void F_PhysicsParticleGroupBegin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_group_begin");
    if (world == nullptr) return;
    const float scale = world->pixelsToMetres;
    // A reference, so the assignments below change the definition the world keeps between calls. A
    // script calls begin, then a shape builtin, adds the points if the shape is a polygon, and
    // finishes with the end builtin.
    PhysicsParticleGroupDef& definition = world->GroupDefinition();
    definition.particleFlags = ArgUInt32(args, 0);
    definition.groupFlags = ArgUInt32(args, 1);
    definition.position = Metres(args, 2, scale);
    // Degrees become radians and the sign is turned round: 90 is stored as about -1.571.
    definition.angle = -ArgFloat(args, 4) * std::numbers::pi_v<float> / 180.0f;
    definition.linearVelocity = Metres(args, 5, scale);
    definition.angularVelocity = ArgFloat(args, 7) * std::numbers::pi_v<float> / 180.0f;
    definition.colour = Colour(args, 8, 9);
    // Strength is taken as given, since it is neither a length nor an angle.
    definition.strength = ArgFloat(args, 10);
    definition.userData = ArgInt32(args, 11);
}

void F_PhysicsParticleGroupCircle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_circle"))
        world->GroupSetCircle(ArgFloat(args, 0) * world->pixelsToMetres);
}

void F_PhysicsParticleGroupBox(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A side of 0 is replaced by one pixel, so the box never gets an empty side that way: with a
    // scale of 0.1, the sides 0 and 20 become 0.1 and 2. Negative sides are passed on as they are.
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_box"))
        world->GroupSetBox(ArgFloat(args, 0) == 0 ? world->pixelsToMetres : ArgFloat(args, 0) * world->pixelsToMetres,
                           ArgFloat(args, 1) == 0 ? world->pixelsToMetres : ArgFloat(args, 1) * world->pixelsToMetres);
}

void F_PhysicsParticleGroupPolygon(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Only chooses the kind of shape; the corners come one at a time through the add point
    // builtin.
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_polygon")) world->GroupSetPolygon();
}

void F_PhysicsParticleGroupAddPoint(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Each call hands over one corner, so the order of the script's calls is the order in which
    // the world receives them.
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_add_point"))
        world->GroupAddPoint(ArgFloat(args, 0) * world->pixelsToMetres, ArgFloat(args, 1) * world->pixelsToMetres);
}

void F_PhysicsParticleGroupEnd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    CPhysicsWorld* world = WorldFor("physics_particle_group_end");
    // The result of GroupEnd goes straight to the script, which needs it as the group's id in the
    // other group builtins.
    result = RValue_Real(world != nullptr ? world->GroupEnd() : -1);
}

void F_PhysicsParticleGroupJoin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The two ids are not looked up here, so what happens to an unknown id or to the same id given
    // twice is up to the world. The order of the arguments is kept.
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_join"))
        world->JoinParticleGroups(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_PhysicsParticleGroupDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_delete")) world->DeleteParticleGroup(ArgInt32(args, 0));
}

void F_PhysicsParticleGroupGetData(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(-1);
    CPhysicsWorld* world = WorldFor("physics_particle_group_get_data");
    if (world == nullptr) return;
    // A group's particles lie next to each other in the arrays, from first up to but not including
    // last, so one range covers them. An id without a group writes nothing and gives no error
    // here.
    if (const PhysicsParticleGroup* group = world->Group(ArgInt32(args, 0)))
        ExportParticles(*world, world->Particles(), ArgInt32(args, 1), ArgUInt32(args, 2), group->first, group->last);
}

// A number read from a group: -1 without a world, 0 for a free slot or an id outside the table.
template <typename Read>
void GroupValue(RValue& result, const RValue* args, const char* name, Read read)
{
    // The name is passed in by each builtin so that the report shows the function the script
    // called, not this shared helper.
    CPhysicsWorld* world = WorldFor(name);
    if (world == nullptr) {
        result = RValue_Real(-1);
        return;
    }
    const PhysicsParticleGroup* group = world->Group(ArgInt32(args, 0));
    // The cast to double lets the readers return ints, unsigned flags or floats through one
    // template. The reader runs only for an existing group, so it may use the reference without a
    // check. A 0 can therefore be a real value or mean that there is no such group.
    result = RValue_Real(group != nullptr ? double(read(*world, world->Particles(), *group)) : 0.0);
}

using Particles = const PhysicsParticleSystem;
using Group = const PhysicsParticleGroup;

void F_PhysicsParticleGroupCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Since last is one past the end, the difference is the count: a group from 10 to 14 has 4
    // particles, and an empty one has first equal to last.
    GroupValue(result, args, "physics_particle_group_count",
               [](const CPhysicsWorld&, Particles&, Group& group) { return group.last - group.first; });
}

void F_PhysicsParticleGroupGetMass(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Mass is returned in the world's own units, without the pixel factor that positions and
    // velocities get; the same holds for inertia below.
    GroupValue(result, args, "physics_particle_group_get_mass",
               [](const CPhysicsWorld&, Particles& particles, Group& group) { return particles.GroupMass(group); });
}

void F_PhysicsParticleGroupGetInertia(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_inertia",
               [](const CPhysicsWorld&, Particles& particles, Group& group) { return particles.GroupInertia(group); });
}

void F_PhysicsParticleGroupGetCentreX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The centre comes from the particle system's GroupCentre, unlike the x and y builtins further
    // down, which read the position stored in the group itself.
    GroupValue(result, args, "physics_particle_group_get_centre_x", [](const CPhysicsWorld& world, Particles& particles, Group& group) {
        return particles.GroupCentre(group).x / world.pixelsToMetres;
    });
}

void F_PhysicsParticleGroupGetCentreY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_centre_y", [](const CPhysicsWorld& world, Particles& particles, Group& group) {
        return particles.GroupCentre(group).y / world.pixelsToMetres;
    });
}

void F_PhysicsParticleGroupGetVelX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A velocity is a length over time, so the same division by the length factor brings it back
    // to pixels.
    GroupValue(result, args, "physics_particle_group_get_vel_x", [](const CPhysicsWorld& world, Particles& particles, Group& group) {
        return particles.GroupVelocity(group).x / world.pixelsToMetres;
    });
}

void F_PhysicsParticleGroupGetVelY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_vel_y", [](const CPhysicsWorld& world, Particles& particles, Group& group) {
        return particles.GroupVelocity(group).y / world.pixelsToMetres;
    });
}

void F_PhysicsParticleGroupGetAngVel(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Radians are turned into degrees, so a rate of pi reads as 180.
    GroupValue(result, args, "physics_particle_group_get_ang_vel", [](const CPhysicsWorld&, Particles& particles, Group& group) {
        return particles.GroupAngularVelocity(group) * 180.0f / std::numbers::pi_v<float>;
    });
}

void F_PhysicsParticleGroupGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // This is the group's own stored position, which need not be the centre that the particle
    // system returns for it.
    GroupValue(result, args, "physics_particle_group_get_x",
               [](const CPhysicsWorld& world, Particles&, Group& group) { return group.position.x / world.pixelsToMetres; });
}

void F_PhysicsParticleGroupGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_y",
               [](const CPhysicsWorld& world, Particles&, Group& group) { return group.position.y / world.pixelsToMetres; });
}

void F_PhysicsParticleGroupGetAngle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The stored angle is converted with the sign it has: about -1.571 radians reads as -90.
    GroupValue(result, args, "physics_particle_group_get_angle",
               [](const CPhysicsWorld&, Particles&, Group& group) { return group.angle * 180.0f / std::numbers::pi_v<float>; });
}

void F_PhysicsParticleSetGroupFlags(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_set_group_flags");
    if (world == nullptr) return;
    PhysicsParticleGroup* group = world->Group(ArgInt32(args, 0));
    // The order of the test matters: the flags are tried only on a group that exists, so an
    // unknown id passes silently. A false from SetGroupFlags means the change was refused, and
    // that is the one case reported besides a missing world.
    if (group != nullptr && !world->Particles().SetGroupFlags(*group, ArgUInt32(args, 1)))
        ScriptErrorText("physics_particle_set_group_flags() The group's particles lie too far apart to keep one shape");
}

void F_PhysicsParticleGetGroupFlags(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_get_group_flags",
               [](const CPhysicsWorld&, Particles&, Group& group) { return group.groupFlags; });
}

// A parameter of the particle system: -1 without a world.
template <typename Read>
void SystemValue(RValue& result, const char* name, Read read)
{
    // Works like GroupValue without the group lookup, so -1 after an error is the only special
    // result. A parameter that happens to be -1 looks the same to the script.
    CPhysicsWorld* world = WorldFor(name);
    result = RValue_Real(world != nullptr ? double(read(*world, world->Particles())) : -1.0);
}

void F_PhysicsParticleGetMaxCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    SystemValue(result, "physics_particle_max_count", [](const CPhysicsWorld&, Particles& p) { return p.maxCount; });
}

void F_PhysicsParticleGetDensity(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    SystemValue(result, "physics_particle_density", [](const CPhysicsWorld&, Particles& p) { return p.density; });
}

void F_PhysicsParticleGetDamping(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    SystemValue(result, "physics_particle_damping", [](const CPhysicsWorld&, Particles& p) { return p.damping; });
}

void F_PhysicsParticleGetGravityScale(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    SystemValue(result, "physics_particle_gravity_scale", [](const CPhysicsWorld&, Particles& p) { return p.gravityScale; });
}

void F_PhysicsParticleGetRadius(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The radius is the one parameter here that is a length, so it alone is divided back into
    // pixels; the other getters return their fields unchanged.
    SystemValue(result, "physics_particle_radius",
                [](const CPhysicsWorld& world, Particles& p) { return p.radius / world.pixelsToMetres; });
}

void F_PhysicsParticleSetMaxCount(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Only the limit is written; this call itself removes no particles that are already there.
    if (CPhysicsWorld* world = WorldFor("physics_particle_set_max_count")) world->Particles().maxCount = ArgInt32(args, 0);
}

void F_PhysicsParticleSetDensity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldFor("physics_particle_set_density")) world->Particles().density = ArgFloat(args, 0);
}

void F_PhysicsParticleSetDamping(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldFor("physics_particle_set_damping")) world->Particles().damping = ArgFloat(args, 0);
}

void F_PhysicsParticleSetGravityScale(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A plain factor with no unit, stored as given, just like density and damping above.
    if (CPhysicsWorld* world = WorldFor("physics_particle_set_gravity_scale"))
        world->Particles().gravityScale = ArgFloat(args, 0);
}

// A radius of 0 or less would lay a group's grid with no spacing, so it is refused.
void F_PhysicsParticleSetRadius(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = WorldFor("physics_particle_set_radius");
    if (world == nullptr) return;
    // Scaled before the test, so that the value checked is the very one that gets stored. A
    // positive argument so small that the product becomes 0 is refused as well.
    const float radius = ArgFloat(args, 0) * world->pixelsToMetres;
    // Written as a negated comparison because NaN compares false with everything: a test for
    // radius <= 0 would let it through. Infinity is greater than 0, so it needs the second test.
    if (!(radius > 0) || !std::isfinite(radius)) {
        // The message shows the script's own pixel value, not the scaled one, so it can be matched
        // with the call. On refusal the old radius stays in force.
        ScriptError("physics_particle_set_radius() The radius must be a number greater than 0 (given %g)", double(ArgFloat(args, 0)));
        return;
    }
    world->Particles().radius = radius;
}

}  // namespace

// Defined outside the unnamed namespace so that other source files can share the same rounding of
// alpha; Colour above uses it too.
uint8_t PhysicsParticle_AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    // NaN fails the comparison and ends up as 0 together with zero and negative values. Both
    // limits must be handled before the cast, since converting a float that does not fit in a byte
    // is undefined.
    if (!(scaled > 0)) return 0;
    // The cast cuts off the fraction and does not round: an alpha of 0.5 gives 127.5 and so 127,
    // while 1 and anything above give 255.
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

void PhysicsParticle_RegisterBuiltins()
{
    // The count must cover the highest index the function reads: creation reads argument 7 and
    // takes 8, and the group begin builtin reads up to 11 and takes 12.
    Builtin_Register("physics_particle_create", F_PhysicsParticleCreate, 8);
    Builtin_Register("physics_particle_delete", F_PhysicsParticleDelete, 1);
    Builtin_Register("physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3);
    Builtin_Register("physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4);
    Builtin_Register("physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1);
    Builtin_Register("physics_particle_set_flags", F_PhysicsParticleSetFlags, 2);
    Builtin_Register("physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2);
    // The drawing builtins have their own registration function, called from here so that one call
    // by the owner of the table brings in both sets.
    PhysicsParticleDraw_RegisterBuiltins();
    Builtin_Register("physics_particle_count", F_PhysicsParticleCount, 0);
    Builtin_Register("physics_particle_get_data", F_PhysicsParticleGetData, 2);
    Builtin_Register("physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3);
    Builtin_Register("physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12);
    Builtin_Register("physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2);
    Builtin_Register("physics_particle_group_box", F_PhysicsParticleGroupBox, 3);
    Builtin_Register("physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1);
    Builtin_Register("physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3);
    Builtin_Register("physics_particle_group_end", F_PhysicsParticleGroupEnd, 0);
    Builtin_Register("physics_particle_group_join", F_PhysicsParticleGroupJoin, 2);
    Builtin_Register("physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1);
    Builtin_Register("physics_particle_group_count", F_PhysicsParticleGroupCount, 1);
    Builtin_Register("physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3);
    Builtin_Register("physics_particle_group_get_mass", F_PhysicsParticleGroupGetMass, 1);
    Builtin_Register("physics_particle_group_get_inertia", F_PhysicsParticleGroupGetInertia, 1);
    Builtin_Register("physics_particle_group_get_centre_x", F_PhysicsParticleGroupGetCentreX, 1);
    Builtin_Register("physics_particle_group_get_centre_y", F_PhysicsParticleGroupGetCentreY, 1);
    Builtin_Register("physics_particle_group_get_vel_x", F_PhysicsParticleGroupGetVelX, 1);
    Builtin_Register("physics_particle_group_get_vel_y", F_PhysicsParticleGroupGetVelY, 1);
    Builtin_Register("physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGetAngVel, 1);
    Builtin_Register("physics_particle_group_get_x", F_PhysicsParticleGroupGetX, 1);
    Builtin_Register("physics_particle_group_get_y", F_PhysicsParticleGroupGetY, 1);
    Builtin_Register("physics_particle_group_get_angle", F_PhysicsParticleGroupGetAngle, 1);
    Builtin_Register("physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2);
    Builtin_Register("physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1);
    Builtin_Register("physics_particle_get_max_count", F_PhysicsParticleGetMaxCount, 0);
    Builtin_Register("physics_particle_get_density", F_PhysicsParticleGetDensity, 0);
    Builtin_Register("physics_particle_get_damping", F_PhysicsParticleGetDamping, 0);
    Builtin_Register("physics_particle_get_gravity_scale", F_PhysicsParticleGetGravityScale, 0);
    Builtin_Register("physics_particle_get_radius", F_PhysicsParticleGetRadius, 0);
    Builtin_Register("physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1);
    Builtin_Register("physics_particle_set_density", F_PhysicsParticleSetDensity, 1);
    Builtin_Register("physics_particle_set_damping", F_PhysicsParticleSetDamping, 1);
    Builtin_Register("physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1);
    Builtin_Register("physics_particle_set_radius", F_PhysicsParticleSetRadius, 1);
}
