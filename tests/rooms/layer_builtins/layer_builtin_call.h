// Calling the layer module's builtins as compiled code does, on rooms of the layer fixture: the
// module is registered once, a builtin is found by name and called by index, and its result and
// the debug-console lines and errors it printed come back.
#pragma once

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/background.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"

#include "../layers/layer_test_support.h"
#include "error_capture.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

// A script value for an argument list: numbers, or text kept alive by the caller's list.
struct Arg {
    Arg(double number) : value(RValue_Real(number)) {}
    Arg(int number) : value(RValue_Real(number)) {}
    Arg(const char* text) { RValueInitString(&value, text); }
    Arg(const RValue& other) { RValueSet(&value, &other); }
    Arg(const Arg& other) { RValueSet(&value, &other.value); }
    Arg& operator=(const Arg&) = delete;
    ~Arg() { RValueFree(&value); }
    RValue value{};
};

// A builtin's result, released with it.
struct Result {
    RValue value{.real = 0, .flags = 0, .kind = ValueKind_Undefined};
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { RValueFree(&value); }
    double Real() const { return value.real; }
    uint32_t Kind() const { return RValueKind(&value); }
    std::vector<double> Reals() const;
    std::string Text() const;
};

inline void LayerModule_RegisterOnce()
{
    int32_t index = -1;
    if (!Function_Find("layer_create", &index)) LayerModule_RegisterBuiltins();
}

inline void CallInto(Result& result, const char* name, std::initializer_list<Arg> arguments, KWObjectBase* self = nullptr)
{
    LayerModule_RegisterOnce();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    std::vector<Arg> values(arguments);
    std::vector<RValue*> pointers;
    for (Arg& value : values) pointers.push_back(&value.value);
    RValueFree(&result.value);
    CallBuiltinByIndex(self, nullptr, &result.value, int32_t(values.size()), index, pointers.data());
}

// The result's number; the result itself for kinds that hold no reference.
inline double Call(const char* name, std::initializer_list<Arg> arguments)
{
    Result result;
    CallInto(result, name, arguments);
    return result.value.real;
}

// What the call printed (debug-console lines and error reports), the game going on after errors.
inline std::string PrintedBy(const char* name, std::initializer_list<Arg> arguments, Result* result = nullptr)
{
    ErrorsShown shown;
    Result own;
    return ErrorsOf([&] { CallInto(result != nullptr ? *result : own, name, arguments); });
}

// Rooms running with a tileset in slot 0: 16 x 16 tiles in 4 columns, 8 tiles of 2 frames, tile t
// at frame f showing image t * 2 + f. Loading game data empties the background table, so each
// running room brings the tileset anew.
class TilesetTest : public LayerTest {
public:
    void SetUp() override
    {
        LayerTest::SetUp();
        LayerModule_RegisterOnce();
    }

    void TearDown() override
    {
        LayerTargetRoomIndex = -1;
        LayerForcedDrawDepth = {};
        TilemapGlobalMask = DefaultTileMask;
        Background_FreeAll();
        LayerTest::TearDown();
    }

    void MakeTileset(int32_t tiles, int32_t frames)
    {
        frames_.resize(size_t(tiles) * size_t(frames));
        for (size_t i = 0; i < frames_.size(); ++i) frames_[i] = int32_t(i);
        auto* tileset = new CBackground;
        tileset->tileWidth = tileset->tileHeight = 16;
        tileset->tileColumns = 4;
        tileset->tileCount = tiles;
        tileset->frameCount = frames;
        tileset->frameLength = 100000;
        tileset->frameTable = frames_.data();
        Background_SetSlot(0, tileset, "tiles");
    }

    // The running room with the given layers.
    CRoom& Running(std::vector<Layer> layers)
    {
        CRoom& room = LoadRoom(std::move(layers));
        MakeTileset(8, 2);
        CurrentRoom = &room;
        return room;
    }

    // A running room with one empty layer "Tiles" at depth 100 holding a 10 x 10 tilemap of
    // tileset 0; the tilemap's id.
    int32_t RunningTilemap()
    {
        Running({Layer{.name = "Tiles", .id = 7, .depth = 100, .content = LayerEmpty{}}});
        return int32_t(Call("layer_tilemap_create", {"Tiles", 0, 0, 0, 10, 10}));
    }

    std::vector<int32_t> frames_;
};

inline std::vector<double> Result::Reals() const
{
    std::vector<double> reals;
    if (Kind() != ValueKind_Array) return reals;
    for (int32_t i = 0; i < value.array->length; ++i) reals.push_back(value.array->elements[i].real);
    return reals;
}

inline std::string Result::Text() const
{
    return Kind() == ValueKind_String ? std::string(value.text->text) : std::string();
}
