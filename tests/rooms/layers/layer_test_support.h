// A fixture for the layer tests: a builder-made game data file adopted as the loaded image (so
// that names and tile words lie in the game data), its first room's layer list read into rooms
// of the fixture's own, instances made in the instance id map, and the process-wide state the
// layer code reads put back after each test.
#pragma once

#include "datafile/writer.h"

#include "core/collections/little_endian.h"
#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/frame/game_speed_timer.h"
#include "sprites/table/sprite_table.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using datafile::Game;
using datafile::Layer;
using datafile::LayerAssets;
using datafile::LayerEffect;
using datafile::LayerEffectProperty;
using datafile::LayerEmpty;
using datafile::LayerInstances;
using datafile::LayerSequence;
using datafile::LayerSprite;
using datafile::LayerTilemap;

// The layer names in list order.
inline std::vector<std::string> LayerNames(const CRoom& room)
{
    std::vector<std::string> names;
    for (const RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next)
        names.push_back(layer->name != nullptr ? layer->name : "");
    return names;
}

inline std::vector<int32_t> LayerDepths(const CRoom& room)
{
    std::vector<int32_t> depths;
    for (const RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next) depths.push_back(layer->depth);
    return depths;
}

inline std::vector<LayerElement*> Elements(const RoomLayer* layer)
{
    std::vector<LayerElement*> elements;
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        elements.push_back(element);
    return elements;
}

// Head, tail, count and both directions of the list agree.
template <typename List>
void ExpectListSound(const List& list)
{
    int32_t count = 0;
    auto* previous = decltype(list.first){nullptr};
    for (auto* it = list.first; it != nullptr; it = it->next, ++count) {
        EXPECT_EQ(it->previous, previous);
        previous = it;
    }
    EXPECT_EQ(list.last, previous);
    EXPECT_EQ(list.count, count);
}

// The element that carries the instance.
inline LayerElement* ElementOf(CRoom& room, const CInstance* instance)
{
    return room.instanceElementMap.Find(instance->id)->value;
}

inline void Deactivate(CInstance* instance) { instance->flags |= InstanceFlag_Deactivated | InstanceFlag_InInactiveList; }

// A new sprite element added to the layer.
inline LayerElement* AddSprite(CRoom& room, RoomLayer* layer)
{
    return LayerElementFindById(&room, LayerAddElement(&room, layer, LayerPool_TakeElement(LayerElement_Sprite), false), nullptr);
}

class LayerTest : public testing::Test {
public:
    void SetUp() override { NewRuntime = true; }

    void TearDown() override
    {
        rooms_.clear();
        for (CInstance* instance : instances_) instance->Free(false);
        InstanceIdMap_Clear();
        GameData_Free();
        roomChunk_ = {};
        NewRuntime = false;
        GameSpeed = {};
        Sprite_FreeAll();
        CurrentRoom = nullptr;
    }

    // An empty sprite of `frames` frames, one frame per game frame; the first gets index 0.
    static void MakeSprite(int32_t frames)
    {
        CSprite* sprite = Sprite_GetByIndex(Sprite_CreateEmpty());
        sprite->frameCount = frames;
        sprite->playbackSpeed = 1;
        sprite->playbackSpeedType = 1;
    }

    // A minimal game whose first room holds these layers.
    static Game GameWith(std::vector<Layer> layers)
    {
        Game game = datafile::MinimalGame();
        game.rooms[0]->layers = std::move(layers);
        return game;
    }

    // Makes the image the loaded game data, its ROOM chunk the kept one.
    void Adopt(const Image& image)
    {
        GameData_Free();
        NewRuntime = true;
        GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(GameData.image, image.data(), image.size());
        GameData.size = uint32_t(image.size());
        roomChunk_ = ReaderChunkOf(image, "ROOM");
        image_ = image;
    }

    DataImageReader RoomReader() const { return DataImageReader(GameData.image, GameData.size, roomChunk_); }

    // The layer list offset of the first room (room record offset 88).
    uint32_t LayerListOffset() const { return GetU32(image_, GetU32(image_, roomChunk_.data + 4) + 88); }

    CRoom& NewRoom()
    {
        rooms_.push_back(std::make_unique<CRoom>());
        return *rooms_.back();
    }

    // A room holding the first room's layers of the adopted image.
    CRoom& LoadRoom()
    {
        CRoom& room = NewRoom();
        RoomRecordClaims claims;
        room.LoadLayers(RoomReader(), LayerListOffset(), claims);
        return room;
    }

    CRoom& LoadRoom(std::vector<Layer> layers)
    {
        Adopt(datafile::WriteDataFile(GameWith(std::move(layers))));
        return LoadRoom();
    }

    // Loads the adopted image's layer list into a new room; the error text or "".
    std::string LoadError()
    {
        CRoom& room = NewRoom();
        RoomRecordClaims claims;
        try {
            room.LoadLayers(RoomReader(), LayerListOffset(), claims);
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }

    void Patch(uint32_t at, uint32_t value) { LittleEndian_Write(GameData.image + at, value); }

    // A new instance in the instance id map, at a depth.
    CInstance* Make(float depth, int32_t id = 0)
    {
        CInstance* instance = new CInstance(0, 0, id != 0 ? id : nextId_++, -1, false);
        instance->depth = depth;
        instances_.push_back(instance);
        InstanceIdMap_Add(instance);
        return instance;
    }

    Image image_;
    DataChunk roomChunk_{};

private:
    std::vector<std::unique_ptr<CRoom>> rooms_;
    std::vector<CInstance*> instances_;
    int32_t nextId_ = 200001;
};
