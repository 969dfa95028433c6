// Particle systems on room layers: a persistent system on a named layer follows that name into
// the next room, one that is not persistent ends with its room, and a depth change moves the
// system's element only once the queued changes are applied.
#include "draw/particles/particle_rooms.h"
#include "draw/particles/particles.h"
#include "rooms/layers/particle_system_elements.h"

#include "layer_test_support.h"

namespace {

// Takes particle systems through room changes by hand, on top of the layer fixture. A test points
// CurrentRoom at a room and creates a system there, then calls ParticleSystems_RoomEnd before it
// swaps the room and ParticleSystems_RoomStart after, so that each call meets the right room. The
// element id kept in the system ties it to a layer, and LayerOfSystem follows that id.
class ParticleLayers : public LayerTest {
public:
    void SetUp() override
    {
        LayerTest::SetUp();
        ParticleSystemElements_Install();
        Particles_Init();
    }
    void TearDown() override
    {
        // Particles go first, while the rooms and CurrentRoom still exist; the base TearDown
        // clears both.
        Particles_Shutdown();
        LayerTest::TearDown();
    }

    // The layer that holds the system's element in the running room.
    const RoomLayer* LayerOfSystem(int32_t system)
    {
        RoomLayer* layer = nullptr;
        const LayerElement* element = LayerElementFindById(CurrentRoom, ParticleSystem_Get(system)->elementId, &layer);
        // The current room holds no element of that id; callers have to check for null before they
        // read the layer.
        if (element == nullptr) return nullptr;
        EXPECT_EQ(element->kind, LayerElement_ParticleSystem);
        EXPECT_EQ(static_cast<const LayerParticleSystemElement*>(element)->systemId, system);
        return layer;
    }
};

TEST_F(ParticleLayers, APersistentSystemFollowsItsLayerNameIntoTheNextRoom)
{
    CRoom& first = NewRoom();
    CurrentRoom = &first;
    const RoomLayer* fx = LayerCreate(&first, 40, "fx");
    const int32_t system = ParticleSystem_CreateOnLayer(fx->id, true);
    ASSERT_EQ(LayerOfSystem(system), fx);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, 40);

    ParticleSystems_RoomEnd();
    CRoom& second = NewRoom();
    CurrentRoom = &second;
    ParticleSystems_RoomStart();
    const RoomLayer* carried = LayerOfSystem(system);
    // The second room began without layers, so this one was made at room start, with the old
    // layer's name and depth.
    ASSERT_NE(carried, nullptr);
    EXPECT_STREQ(carried->name, "fx");
    EXPECT_EQ(carried->depth, 40);
    EXPECT_FALSE(carried->dynamic);
}

TEST_F(ParticleLayers, ASystemThatIsNotPersistentEndsWithItsRoom)
{
    CRoom& room = NewRoom();
    CurrentRoom = &room;
    const int32_t system = ParticleSystem_CreateOnLayer(LayerCreate(&room, 0, "fx")->id, false);
    ParticleSystems_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(system));
}

TEST_F(ParticleLayers, ADepthChangeMovesTheElementOnlyWhenApplied)
{
    CRoom& room = NewRoom();
    CurrentRoom = &room;
    // With -1 in place of a layer id, the system lands on a dynamic layer, here at depth 0.
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true);
    ASSERT_NE(LayerOfSystem(system), nullptr);
    EXPECT_EQ(LayerOfSystem(system)->depth, 0);
    ParticleSystem_SetDepth(system, 25);
    // Both changes wait: the layer stays at 0 until they are applied, and then the later value,
    // 30, holds.
    ParticleSystem_SetDepth(system, 30);
    EXPECT_EQ(LayerOfSystem(system)->depth, 0);
    ParticleSystems_ApplyQueuedDepths();
    EXPECT_EQ(LayerOfSystem(system)->depth, 30);
    EXPECT_TRUE(LayerOfSystem(system)->dynamic);
}

TEST_F(ParticleLayers, ANewGameForgetsTheLayersSystemsWereCarriedTo)
{
    CurrentRoom = &NewRoom();
    ParticleSystem_CreateOnLayer(LayerCreate(CurrentRoom, 0, "fx")->id, true);
    ParticleSystems_RoomEnd();
    // The second Init has to drop the remembered name "fx", or the room start below could make a
    // layer of that name.
    Particles_Init();
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true);
    CurrentRoom = &NewRoom();
    // The element belongs to the old room, so the link is cut and the room start has to place the
    // system afresh.
    ParticleSystem_Get(system)->elementId = -1;
    ParticleSystems_RoomStart();
    EXPECT_EQ(LayerFindByName(CurrentRoom, "fx"), nullptr);
    EXPECT_TRUE(LayerOfSystem(system)->dynamic);
}

TEST_F(ParticleLayers, AMissingLayerMakesNoSystem)
{
    CurrentRoom = &NewRoom();
    EXPECT_EQ(ParticleSystem_CreateOnLayer(12345, true), -1);
    int32_t last = 0, size = 0;
    ParticleSystems_Count(last, size);
    // The refusal leaves no half-made system behind.
    EXPECT_EQ(size, 0);
}

}  // namespace
