// The order of a room's layer list after every kind of change, against a reference model that
// places and moves layers by walking its list as the layer order is defined: seeded random runs of
// named and dynamic layers made at shared and distinct depths, moved with and without merging,
// destroyed, copied into another room, and looked up by depth; then instances placed by a depth
// that changes every step, each on the dynamic layer of its depth.
#include "rooms/layers/layer_test_support.h"

#include "core/text/number_truncation.h"
#include "rooms/layers/layer_lists.h"

#include <algorithm>
#include <limits>
#include <random>

namespace {

struct ModelLayer {
    RoomLayer* layer;
    int32_t depth;
    bool dynamic;
    int32_t elements;
};

struct LayerModel {
    std::vector<ModelLayer> list;

    // Before the first layer of a greater depth.
    void Link(const ModelLayer& layer)
    {
        auto at = std::find_if(list.begin(), list.end(), [&](const ModelLayer& it) { return it.depth > layer.depth; });
        list.insert(at, layer);
    }

    ptrdiff_t IndexOf(const RoomLayer* layer) const
    {
        return std::find_if(list.begin(), list.end(), [&](const ModelLayer& it) { return it.layer == layer; }) - list.begin();
    }

    // Walks from the layer towards its new depth: it merges into the first dynamic layer of that
    // depth it meets, else stops at the first layer past the depth.
    void SetDepth(RoomLayer* real, int32_t depth, bool merge)
    {
        ptrdiff_t i = IndexOf(real);
        ModelLayer moving = list[size_t(i)];
        if (moving.depth == depth) return;
        const bool mayMerge = merge && moving.dynamic, down = depth < moving.depth;
        moving.depth = depth;
        list[size_t(i)].depth = depth;
        const ptrdiff_t stepBy = down ? -1 : 1, end = ptrdiff_t(list.size());
        ptrdiff_t it = i + stepBy;
        for (; it >= 0 && it < end; it += stepBy) {
            if (mayMerge && list[size_t(it)].dynamic && list[size_t(it)].depth == depth) {
                list[size_t(it)].elements += moving.elements;
                list.erase(list.begin() + i);
                return;
            }
            if (down ? list[size_t(it)].depth < depth : list[size_t(it)].depth > depth) break;
        }
        list.erase(list.begin() + i);
        if (down) {
            list.insert(list.begin() + (it + 1), moving);
        } else {
            list.insert(it < end ? list.begin() + (it - 1) : list.end(), moving);
        }
    }

    const ModelLayer* FindAtDepth(int32_t depth, bool dynamicOnly) const
    {
        for (const ModelLayer& it : list)
            if (it.depth == depth && (!dynamicOnly || it.dynamic)) return &it;
        return nullptr;
    }
};

class LayerDepthIndexTest : public LayerTest {
protected:
    static void ExpectModelOrder(CRoom& room, const LayerModel& model, const std::string& step)
    {
        std::vector<RoomLayer*> real, expected;
        for (RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next) real.push_back(layer);
        for (const ModelLayer& it : model.list) expected.push_back(it.layer);
        ASSERT_EQ(real, expected) << step;
        ExpectListSound(room.layers);
        for (const ModelLayer& it : model.list) {
            EXPECT_EQ(it.layer->depth, it.depth) << step;
            EXPECT_EQ(it.layer->elements.count, it.elements) << step;
            EXPECT_EQ(LayerFindById(&room, it.layer->id), it.layer) << step;
        }
        for (int32_t depth = -12; depth <= 12; ++depth) {
            for (bool dynamicOnly : {false, true}) {
                const ModelLayer* found = model.FindAtDepth(depth, dynamicOnly);
                EXPECT_EQ(Room_FindLayerAtDepth(&room, depth, dynamicOnly), found != nullptr ? found->layer : nullptr)
                    << step << " depth " << depth;
            }
        }
    }
};

TEST_F(LayerDepthIndexTest, EveryChangeKeepsTheOrderOfTheReferenceModel)
{
    constexpr int32_t kRuns = 80, kSteps = 150;
    for (uint32_t seed = 1; seed <= kRuns && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        CRoom& room = NewRoom();
        LayerModel model;
        for (int32_t step = 0; step < kSteps && !HasFailure(); ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int32_t depth = int32_t(random() % 25) - 12, kind = int32_t(random() % 5);
            if (kind <= 1 || model.list.empty()) {
                const bool dynamic = random() % 2 != 0;
                RoomLayer* layer = dynamic ? LayerCreateDynamic(&room, depth) : LayerCreate(&room, depth, "L");
                const int32_t elements = int32_t(random() % 3);
                for (int32_t i = 0; i < elements; ++i) AddSprite(room, layer);
                model.Link({layer, depth, dynamic, elements});
            } else {
                RoomLayer* layer = model.list[random() % model.list.size()].layer;
                if (kind == 4) {
                    model.list.erase(model.list.begin() + model.IndexOf(layer));
                    LayerDestroy(&room, layer->id);
                } else {
                    const bool merge = kind == 2;
                    model.SetDepth(layer, depth, merge);
                    LayerSetDepth(&room, layer, depth, merge);
                }
            }
            ExpectModelOrder(room, model, where);
        }
        CRoom& copy = NewRoom();
        copy.CopyLayers(&room);
        std::vector<int32_t> depths;
        for (const ModelLayer& it : model.list) depths.push_back(it.depth);
        EXPECT_EQ(LayerDepths(copy), depths) << "seed " << seed;
        for (int32_t depth = -12; depth <= 12; ++depth) {
            const RoomLayer* found = Room_FindLayerAtDepth(&copy, depth, false);
            const ModelLayer* expected = model.FindAtDepth(depth, false);
            ASSERT_EQ(found != nullptr, expected != nullptr);
            if (found != nullptr) {
                EXPECT_EQ(found->id, expected->layer->id);
            }
        }
    }
}

// Instances whose depth changes every step (as depth = -y does) stay each on a dynamic layer of
// its depth, the layers in ascending depth, one dynamic layer a depth and none left empty.
TEST_F(LayerDepthIndexTest, InstancesFollowingTheirDepthEveryStepKeepOneDynamicLayerADepth)
{
    CRoom& room = NewRoom();
    std::mt19937 random(11);
    std::vector<CInstance*> instances;
    std::vector<float> y;
    for (int32_t i = 0; i < 400; ++i) {
        y.push_back(float(random() % 300));
        instances.push_back(Make(-y.back()));
        LayerAssignInstance(&room, instances.back());
    }
    for (int32_t step = 0; step < 40 && !HasFailure(); ++step) {
        for (size_t i = 0; i < instances.size(); ++i) {
            y[i] += float(int32_t(random() % 61) - 30);
            instances[i]->depth = -y[i];
            LayerUpdateInstanceDepth(&room, instances[i]);
        }
        ExpectListSound(room.layers);
        int32_t previous = std::numeric_limits<int32_t>::min(), elements = 0;
        for (const RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next) {
            EXPECT_LT(previous, layer->depth) << "step " << step;
            EXPECT_TRUE(layer->dynamic);
            EXPECT_GT(layer->elements.count, 0);
            EXPECT_EQ(Room_FindLayerAtDepth(&room, layer->depth, true), layer);
            previous = layer->depth;
            elements += layer->elements.count;
        }
        EXPECT_EQ(elements, int32_t(instances.size()));
        for (size_t i = 0; i < instances.size(); ++i) {
            const RoomLayer* layer = LayerFindById(&room, instances[i]->layer);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->depth, ClampToInt32(-y[i]));
        }
    }
}

}  // namespace
