// The order of a room's instance lists and of its objects' instance lists after every kind of
// change, against a reference model that places instances by walking its list from the tail as
// the room's order is defined: seeded random runs of creation in rising, falling, equal and random
// depths, destruction in any order, deactivation and activation, depth changes of every instance
// (NaN, infinities and signed zeros among them) and lists in a saved game's order.
#include "rooms/rooms/room_test_support.h"

#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace {

struct OrderModel {
    std::vector<CInstance*> active;
    std::vector<CInstance*> inactive;
    std::map<const CInstance*, float> sortDepth;
    std::map<int32_t, std::vector<CInstance*>> own;  // by object index
    std::map<int32_t, std::vector<CInstance*>> all;

    // After the last instance, counting from the tail, whose sort depth is not above the depth.
    void Insert(CInstance* instance, float depth)
    {
        size_t at = active.size();
        while (at > 0 && sortDepth[active[at - 1]] > depth) --at;
        active.insert(active.begin() + std::ptrdiff_t(at), instance);
        sortDepth[instance] = depth;
    }

    void JoinObject(CInstance* instance)
    {
        own[instance->objectIndex].push_back(instance);
        for (int32_t object = instance->objectIndex; object >= 0; object = ObjectHash_Find(object)->parentIndex)
            all[object].push_back(instance);
    }

    void LeaveObject(const CInstance* instance)
    {
        const auto dropFirst = [instance](std::vector<CInstance*>& list) {
            auto at = std::find(list.begin(), list.end(), instance);
            if (at != list.end()) list.erase(at);
        };
        dropFirst(own[instance->objectIndex]);
        for (int32_t object = instance->objectIndex; object >= 0; object = ObjectHash_Find(object)->parentIndex)
            dropFirst(all[object]);
    }
};

std::vector<CInstance*> Forward(const CRoomInstanceList& list)
{
    std::vector<CInstance*> order;
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->depthNext) order.push_back(instance);
    return order;
}

std::vector<CInstance*> Backward(const CRoomInstanceList& list)
{
    std::vector<CInstance*> order;
    for (CInstance* instance = list.last; instance != nullptr; instance = instance->depthPrevious) order.push_back(instance);
    std::reverse(order.begin(), order.end());
    return order;
}

std::vector<CInstance*> Listed(const SLinkedList<CInstance>& list)
{
    std::vector<CInstance*> order;
    for (const SLinkedListNode<CInstance>* node = list.head; node != nullptr; node = node->next) order.push_back(node->payload);
    return order;
}

class RoomDepthOrderTest : public RoomTest {
protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        LoadGame(BaseGame());
        Object_SetParent(ObjectHash_Find(1), 0);  // obj_b under obj_a: its instances are in both all-lists
        held = std::make_unique<CRoom>();
        CurrentRoom = held.get();
    }

    void TearDown() override
    {
        PendingList_Clear(Run_ActivationChangeList);
        PendingList_Clear(Run_DepthChangeList);
        held.reset();
        RoomTest::TearDown();
    }

    // Every list against the model: both directions of both room lists, their counts, the
    // objects' own and all-instance lists, and whether the room holds each instance.
    void ExpectModelOrder(const std::string& step)
    {
        EXPECT_EQ(Forward(room().activeInstances), model.active) << step;
        EXPECT_EQ(Backward(room().activeInstances), model.active) << step;
        EXPECT_EQ(room().activeInstances.count, int32_t(model.active.size())) << step;
        EXPECT_EQ(Forward(room().deactivatedInstances), model.inactive) << step;
        EXPECT_EQ(Backward(room().deactivatedInstances), model.inactive) << step;
        for (int32_t object : {0, 1}) {
            const CObjectDef* definition = ObjectHash_Find(object);
            EXPECT_EQ(Listed(definition->instances), model.own[object]) << step << " object " << object;
            EXPECT_EQ(Listed(definition->allInstances), model.all[object]) << step << " object " << object;
            EXPECT_EQ(definition->instances.count, int32_t(model.own[object].size())) << step;
        }
        for (const std::vector<CInstance*>* list : {&model.active, &model.inactive}) {
            for (const CInstance* instance : *list) EXPECT_TRUE(room().Holds(instance)) << step;
        }
    }

    CInstance* Create(int32_t depth, int32_t object)
    {
        CInstance* instance = room().CreateInstanceAtDepth(0, 0, depth, object);
        model.Insert(instance, float(depth));
        model.JoinObject(instance);
        return instance;
    }

    std::vector<CInstance*> Everyone() const
    {
        std::vector<CInstance*> everyone = model.active;
        everyone.insert(everyone.end(), model.inactive.begin(), model.inactive.end());
        return everyone;
    }

    // The model first: re-activated instances by depth in inactive-list order, then deactivated
    // ones to the inactive tail in active-list order; then the room.
    void ApplyActivationChanges()
    {
        std::vector<CInstance*> waking;
        for (CInstance* instance : model.inactive)
            if (!(instance->flags & InstanceFlag_Deactivated)) waking.push_back(instance);
        for (CInstance* instance : waking) {
            std::erase(model.inactive, instance);
            model.Insert(instance, instance->depth);
            model.JoinObject(instance);
        }
        for (CInstance* instance : std::vector<CInstance*>(model.active)) {
            if (!(instance->flags & InstanceFlag_Deactivated)) continue;
            std::erase(model.active, instance);
            model.inactive.push_back(instance);
            model.LeaveObject(instance);
        }
        room().ApplyActivationChanges();
        PendingList_Clear(Run_ActivationChangeList);
    }

    std::unique_ptr<CRoom> held;
    CRoom& room() { return *held; }
    OrderModel model;
};

// A depth drawn from the shapes a game gives: a distinct falling or rising one, one of a few shared
// values, any value, and now and then a NaN, an infinity or a zero of either sign.
float DrawDepth(std::mt19937& random, int32_t step)
{
    switch (random() % 12) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return random() % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return random() % 2 ? 0.0f : -0.0f;
    case 3:
    case 4: return float(int32_t(random() % 5) - 2);
    case 5:
    case 6: return -float(step) - float(random() % 3);
    case 7: return float(step);
    default: return float(int32_t(random() % 2001) - 1000) / 4.0f;
    }
}

void CreateSome(std::mt19937& random, int32_t& serial, const std::function<CInstance*(int32_t, int32_t)>& create)
{
    const int32_t pattern = int32_t(random() % 4), count = 1 + int32_t(random() % 12);
    for (int32_t i = 0; i < count; ++i, ++serial) {
        const int32_t depth = pattern == 0   ? serial            // rising
                              : pattern == 1 ? -serial           // falling, the depth = -y of a top-down game
                              : pattern == 2 ? 7                 // equal
                                             : int32_t(random() % 41) - 20;
        create(depth, int32_t(random() % 2));
    }
}

TEST_F(RoomDepthOrderTest, EveryChangeKeepsTheOrderOfTheReferenceModel)
{
    constexpr int32_t kRuns = 60, kSteps = 120;
    for (uint32_t seed = 1; seed <= kRuns && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        int32_t serial = 0;
        for (int32_t step = 0; step < kSteps && !HasFailure(); ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int32_t kind = int32_t(random() % 6);
            std::vector<CInstance*> everyone = Everyone();
            std::shuffle(everyone.begin(), everyone.end(), random);
            if (kind == 0 || everyone.size() < 4) {
                CreateSome(random, serial, [this](int32_t depth, int32_t object) { return Create(depth, object); });
            } else if (kind == 1) {
                // Destroyed in any order: a random share of everyone, active or not.
                everyone.resize(random() % (everyone.size() / 2 + 1));
                for (CInstance* instance : everyone) {
                    instance->flags |= InstanceFlag_Destroyed;
                    if (std::erase(model.active, instance) > 0) model.LeaveObject(instance);
                    std::erase(model.inactive, instance);
                }
                room().RemoveDestroyedInstances(false);
            } else if (kind == 2) {
                for (CInstance* instance : everyone) {
                    if (random() % 3 != 0) continue;
                    if (instance->flags & InstanceFlag_Deactivated) instance->Activate();
                    else instance->Deactivate();
                }
                ApplyActivationChanges();
            } else if (kind == 3 || kind == 4) {
                // Every instance (kind 3) or some, each given a new depth, re-sorted in a random
                // order that may name one twice; deactivated ones keep their place in their list.
                if (kind == 4) everyone.resize(random() % (everyone.size() + 1));
                if (!everyone.empty() && random() % 2) everyone.push_back(everyone[random() % everyone.size()]);
                for (CInstance* instance : everyone) instance->depth = DrawDepth(random, step);
                std::vector<CInstance*> held;
                for (CInstance* instance : everyone) {
                    if (instance->flags & InstanceFlag_InInactiveList) continue;
                    if (std::erase(model.active, instance) > 0) held.push_back(instance);
                }
                for (CInstance* instance : held) model.Insert(instance, instance->depth);
                room().ResortInstances(everyone);
            } else {
                // A saved game's order: an active instance moved to the tail whatever its depth.
                for (CInstance* instance : everyone) {
                    if ((instance->flags & InstanceFlag_InInactiveList) || random() % 4 != 0) continue;
                    room().UnlinkInstance(room().activeInstances, instance);
                    instance->depth = instance->sortedDepth = DrawDepth(random, step);
                    room().AppendInstance(room().activeInstances, instance);
                    std::erase(model.active, instance);
                    model.active.push_back(instance);
                    model.sortDepth[instance] = instance->depth;
                }
            }
            ExpectModelOrder(where);
        }
        room().ClearContents();
        model = OrderModel{};
    }
}

// A game that wakes and puts to sleep an instance or two a step, at equal, few shared, rising,
// falling and random depths, an instance now and then given a new depth while asleep, or
// deactivated and activated again in one step.
TEST_F(RoomDepthOrderTest, OneOrTwoActivationChangesAStepKeepTheModelsOrder)
{
    constexpr int32_t kCount = 200, kSteps = 400;
    for (int32_t shape = 0; shape < 5 && !HasFailure(); ++shape) {
        std::mt19937 random(uint32_t(shape) + 1);
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t depth = shape == 0   ? 0
                                  : shape == 1 ? int32_t(random() % 4)
                                  : shape == 2 ? i
                                  : shape == 3 ? -i
                                               : int32_t(random() % 1000);
            made.push_back(Create(depth, i % 2));
        }
        for (int32_t step = 0; step < kSteps && !HasFailure(); ++step) {
            const int32_t changes = 1 + int32_t(random() % 2);
            for (int32_t change = 0; change < changes; ++change) {
                CInstance* instance = made[random() % made.size()];
                const bool asleep = (instance->flags & InstanceFlag_Deactivated) != 0;
                if (asleep && random() % 4 == 0) instance->depth = float(int32_t(random() % 9) - 4);
                if (asleep) instance->Activate();
                else instance->Deactivate();
                if (random() % 8 == 0) asleep ? instance->Deactivate() : instance->Activate();
            }
            ApplyActivationChanges();
            ExpectModelOrder("shape " + std::to_string(shape) + " step " + std::to_string(step));
        }
        room().ClearContents();
        model = OrderModel{};
    }
}

// The usual shapes at a size where a walk would show: thousands of instances made in falling
// depth, then every one given a depth each step, then destroyed newest first, with the model
// checked after each phase.
TEST_F(RoomDepthOrderTest, ThousandsInFallingDepthKeepTheModelsOrderThroughTheirLife)
{
    constexpr int32_t kCount = 3000;
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < kCount; ++i) made.push_back(Create(-i, i % 2));
    ExpectModelOrder("made");
    std::mt19937 random(7);
    for (int32_t step = 0; step < 3; ++step) {
        for (CInstance* instance : made) instance->depth = -float(random() % 500);
        model.active.clear();
        for (CInstance* instance : made) model.Insert(instance, instance->depth);
        room().ResortInstances(made);
        ExpectModelOrder("step " + std::to_string(step));
    }
    for (auto at = made.rbegin(); at != made.rend(); ++at) {
        (*at)->flags |= InstanceFlag_Destroyed;
        room().RemoveDestroyedInstances(false);
        std::erase(model.active, *at);
        model.LeaveObject(*at);
    }
    ExpectModelOrder("destroyed");
    EXPECT_EQ(room().activeInstances.first, nullptr);
}

}  // namespace
