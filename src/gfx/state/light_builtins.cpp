/*
 * Lets scripts define, switch and read back the lights. The builtins that change something write
 * LightTable and then pass the same change to the render state manager, so both copies must be
 * updated together; the getters read LightTable alone. A light index outside the table is reported
 * as a script error before either copy is touched. Defining a light leaves its enabled flag as it
 * was, so defining and enabling can come in either order.
 */
#include "gfx/state/light_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/render_state_manager.h"

#include <cmath>

ScriptLights LightTable = {{}, 0xFFFFFFFFu, false};

namespace {

// The light an index argument names, or null after reporting it.
ScriptLight* LightArg(const RValue* args)
{
    int32_t index = ArgInt32(args, 0);
    if (index >= 0 && index < kLightCount) return &LightTable.lights[index];
    ScriptError("Light index out of range - must be between 0 and 7 (inclusive)");
    return nullptr;
}

// Red is the low byte, so 0x0000FF gives 1, 0, 0. The top byte of the argument is ignored and the
// fourth component is fixed at 1.
void SetColour(ScriptLight& light, uint32_t colour)
{
    for (int channel = 0; channel < 3; ++channel)
        light.colour[channel] = float((colour >> (8 * channel)) & 0xFF) * (1.0f / 255.0f);
    light.colour[3] = 1.0f;
}

void SetVector(float out[4], float x, float y, float z, float w) { out[0] = x, out[1] = y, out[2] = z, out[3] = w; }

void F_DrawLightDefineDirection(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ScriptLight* light = LightArg(args);
    if (!light) return;
    float x = ArgFloat(args, 1), y = ArgFloat(args, 2), z = ArgFloat(args, 3);
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero direction stays zero rather than becoming NaNs the getter and the shaders would see.
    float scale = length == 0.0f ? 0.0f : 1.0f / length;
    x *= scale, y *= scale, z *= scale;
    uint32_t colour = ArgUInt32(args, 4);
    light->kind = LightKind_Directional;
    // The table keeps the direction negated, while the call below receives it unnegated: arguments
    // 0, 3, 4 have length 5, so 0, -0.6, -0.8 is stored here and 0, 0.6, 0.8 is passed on.
    SetVector(light->direction, -x, -y, -z, 1.0f);
    SetVector(light->posRange, 0.0f, 0.0f, 0.0f, 0.0f);
    SetColour(*light, colour);
    // The subtraction recovers the index, which works because LightArg returns a pointer into this
    // same array.
    D3DState_SetDirectionalLight(int32_t(light - LightTable.lights), x, y, z, colour);
}

void F_DrawLightDefinePoint(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ScriptLight* light = LightArg(args);
    if (!light) return;
    float x = ArgFloat(args, 1), y = ArgFloat(args, 2), z = ArgFloat(args, 3), range = ArgFloat(args, 4);
    uint32_t colour = ArgUInt32(args, 5);
    light->kind = LightKind_Point;
    // Clearing the direction keeps nothing of an earlier directional definition of this light.
    SetVector(light->direction, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVector(light->posRange, x, y, z, range);
    SetColour(*light, colour);
    D3DState_SetPointLight(int32_t(light - LightTable.lights), x, y, z, range, colour);
}

void F_DrawLightEnable(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ScriptLight* light = LightArg(args);
    if (!light) return;
    bool enable = ArgBool(args, 1);
    light->enabled = enable ? 1.0f : 0.0f;
    D3DState_EnableLight(int32_t(light - LightTable.lights), enable);
}

void F_DrawLightDefineAmbient(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    LightTable.ambient = ArgUInt32(args, 0);
    D3DState_SetAmbientLight(LightTable.ambient);
}

// This switch is separate from the lights' own enabled flags, which keep their values while
// lighting is off.
void F_DrawSetLighting(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    LightTable.lightingOn = ArgBool(args, 0);
    GR_SetLightingEnable(LightTable.lightingOn ? 1 : 0);
}

void F_DrawGetLighting(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, LightTable.lightingOn ? 1.0 : 0.0);
}

void F_DrawLightGetAmbient(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // A double holds every 32-bit value exactly, so the starting ambient reads back as 4294967295
    // and not as -1.
    BuiltinResult_Real(result, double(LightTable.ambient));
}

void F_DrawLightGet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The error paths return without writing the result.
    if (argc != 1) return ScriptError("draw_light_get() - wrong number of arguments - should take light index");
    int32_t index = ArgInt32(args, 0);
    if (index < 0 || index >= kLightCount) return ScriptError("draw_light_get() - light index out of range");
    const ScriptLight& light = LightTable.lights[index];
    // A point light reports its position and range, any other kind its stored, negated direction.
    const float* vector = light.kind == LightKind_Point ? light.posRange : light.direction;
    double colour = 0.0;
    // Packs from the top byte down, in double since the total can exceed a signed 32-bit integer.
    // A light defined with 0x0000FF reads back as 255 * 16777216 + 255 = 4278190335, because its
    // fourth component is 1.
    for (int channel = 3; channel >= 0; --channel) colour = colour * 256.0 + double(int32_t(light.colour[channel] * 255.0f));
    const double values[7] = {light.enabled, double(light.kind), vector[0], vector[1], vector[2], vector[3], colour};
    BuiltinResult_RealArray(result, values, 7);
}

}  // namespace

// The last number is the argument count and must cover the highest index the function reads: the
// point definition reads arguments 0 to 5, hence 6.
void Light_Register()
{
    Builtin_Register("draw_light_define_ambient", F_DrawLightDefineAmbient, 1);
    Builtin_Register("draw_light_define_direction", F_DrawLightDefineDirection, 5);
    Builtin_Register("draw_light_define_point", F_DrawLightDefinePoint, 6);
    Builtin_Register("draw_light_enable", F_DrawLightEnable, 2);
    Builtin_Register("draw_set_lighting", F_DrawSetLighting, 1);
    Builtin_Register("draw_light_get_ambient", F_DrawLightGetAmbient, 0);
    Builtin_Register("draw_light_get", F_DrawLightGet, 1);
    Builtin_Register("draw_get_lighting", F_DrawGetLighting, 0);
}
