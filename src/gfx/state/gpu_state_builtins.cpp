/*
 * Gives scripts the gpu_set_ and gpu_get_ builtins, which turn script values into 32-bit state
 * words, store them in the render-state manager and read them back. Builtins for a single setting
 * are templates instantiated once per table row, with enums naming the rows, so each enum must
 * keep the order of its table. Setters of several states have their own functions, and some also
 * take one array in place of separate arguments. gpu_get_state and gpu_set_state carry the states
 * through a ds_map by key. No device object is touched here: the manager hands the states on at
 * its flush.
 */
#include "gfx/state/gpu_state_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/render_state_manager.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// How a script value becomes a state word and back.
enum class StateWord { Integer, Truth, InverseTruth, Float, Anisotropy };

// One row describes one builtin that sets a single render state: F_GpuSetRender converts the
// argument as `word` says and stores it under `state`.
struct RenderSetter {
    int state;
    StateWord word;
    const char* countMessage;
};

// Blend enable and depth test store the integer they are given, while depth write and alpha test
// are reduced to 0 or 1. A blend enable of 2 is therefore stored as 2: its getter still answers 1,
// but gpu_get_state shows the 2.
constexpr RenderSetter kRenderSetters[] = {
    {RenderState_BlendEnable, StateWord::Integer,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
    {RenderState_DepthTest, StateWord::Integer,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)"},
    {RenderState_DepthWrite, StateWord::Truth,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"},
    {RenderState_AlphaTest, StateWord::Truth,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)"},
    {RenderState_AlphaRef, StateWord::Integer,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
    {RenderState_DepthFunc, StateWord::Integer, "gpu_set_zfunc() - should be passed a single parameter"},
    {RenderState_CullMode, StateWord::Integer, "gpu_set_cullmode() - should be passed a single parameter"},
};

// Indices into kRenderSetters, used as template arguments at registration. A row inserted in the
// table but not here, or in another position, makes the builtins after it drive the wrong state.
enum RenderSetterRow { SetBlendEnable, SetZTest, SetZWrite, SetAlphaTest, SetAlphaRef, SetZFunc, SetCullMode };

// The reading counterpart of RenderSetter, used by F_GpuGetRender.
struct RenderGetter {
    int state;
    bool truth;  // 1 when the state is non-zero, else the state as an unsigned number
    const char* argumentMessage;
};

// The four blend factors have rows here but none among the setters, because the blend mode
// builtins write them together.
constexpr RenderGetter kRenderGetters[] = {
    {RenderState_BlendEnable, true, "gpu_get_blendenable() - shouldn't take any arguments"},
    {RenderState_DepthTest, true, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {RenderState_DepthWrite, true, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {RenderState_AlphaTest, true, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {RenderState_AlphaRef, false, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {RenderState_DepthFunc, false, "gpu_get_zfunc() - shouldn't take any arguments"},
    {RenderState_CullMode, false, "gpu_get_cullmode() - shouldn't take any arguments"},
    {RenderState_SrcBlend, false, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {RenderState_DestBlend, false, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {RenderState_SrcBlendAlpha, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {RenderState_DestBlendAlpha, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
};

// Indices into kRenderGetters, in the order of that table. They are separate from RenderSetterRow
// because this table has the four blend factor rows as well.
enum RenderGetterRow {
    GetBlendEnable, GetZTest, GetZWrite, GetAlphaTest, GetAlphaRef, GetZFunc, GetCullMode,
    GetSrcBlend, GetDestBlend, GetSrcBlendAlpha, GetDestBlendAlpha,
};

// One row serves two builtins: the plain form, which sets all stages, and the _ext form, which
// takes a stage before the value. Each form has its own message for a wrong argument count.
struct SamplerSetter {
    int states[2];  // the second -1 when one state is set
    StateWord word;
    const char* countMessage;
    const char* extCountMessage;
};

// Filter and repeat write one word to two states. gpu_set_texfilter(true) stores 1 in both
// filters; gpu_set_texrepeat(true) stores 0 in both address states, since 0 is the word the repeat
// getter reports as true.
constexpr SamplerSetter kSamplerSetters[] = {
    {{SamplerState_MagFilter, SamplerState_MinFilter}, StateWord::Truth,
     "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {{SamplerState_AddressU, SamplerState_AddressV}, StateWord::InverseTruth,
     "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {{SamplerState_MipFilter, -1}, StateWord::Integer, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {{SamplerState_MipBias, -1}, StateWord::Float, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {{SamplerState_MinMip, -1}, StateWord::Float, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {{SamplerState_MaxMip, -1}, StateWord::Float, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {{SamplerState_MaxAnisotropy, -1}, StateWord::Anisotropy,
     "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {{SamplerState_MipUse, -1}, StateWord::Integer, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// Indices into both kSamplerSetters and kSamplerGetters, so those two tables must list their rows
// in the same order as each other and as this enum.
enum SamplerRow { TexFilter, TexRepeat, TexMipFilter, TexMipBias, TexMinMip, TexMaxMip, TexMaxAniso, TexMipEnable };

// The sampler getters answer 1 when the state equals `truthWhen`, or the state itself when it is -1.
struct SamplerGetter {
    // For filter and repeat this is the first of the two states the setter writes. If
    // gpu_set_state has given the pair different words, the answer follows this one alone.
    int state;
    // With 0 for repeat, a stored 0 answers 1 and any other word answers 0, which undoes the
    // InverseTruth of the setter.
    int32_t truthWhen;
    // Has to agree with the setter row: a state stored as StateWord::Float must be read back as a
    // float.
    bool isFloat;
    // The answer that stays in place when the argument count is wrong or the stage is outside 0 to
    // 7: 0 for the two truth rows, -1 for the rest.
    double fallback;
    const char* argumentMessage;
    const char* extCountMessage;
};

constexpr SamplerGetter kSamplerGetters[] = {
    {SamplerState_MagFilter, 1, false, 0.0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SamplerState_AddressU, 0, false, 0.0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SamplerState_MipFilter, -1, false, -1.0, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SamplerState_MipBias, -1, true, -1.0, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SamplerState_MinMip, -1, true, -1.0, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SamplerState_MaxMip, -1, true, -1.0, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SamplerState_MaxAnisotropy, -1, false, -1.0, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SamplerState_MipUse, -1, false, -1.0, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

// The keys of gpu_get_state and gpu_set_state, in the order the map is filled.
struct StateKey {
    // For a sampler state this is only the front of the map key; the stage number follows it, as
    // in magfilter0.
    const char* key;
    int state;
    // Tells both directions how the word is coded, so gpu_get_state and gpu_set_state cannot
    // disagree. It must also match the way the state's own builtin stores it, as gpu_set_fog does
    // for the fog distances.
    bool isFloat;
};

// These names are visible to scripts as map keys. Some of the states have no builtin of their own
// here: alphatestfunc can be reached through the map alone, and sepalphaenable is otherwise
// written as part of the blend mode builtins.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RenderState_BlendEnable, false}, {"ztestenable", RenderState_DepthTest, false},
    {"zfunc", RenderState_DepthFunc, false}, {"zwriteenable", RenderState_DepthWrite, false},
    {"fogenable", RenderState_FogEnable, false}, {"fogcolor", RenderState_FogColour, false},
    {"fogstart", RenderState_FogStart, true}, {"fogend", RenderState_FogEnd, true},
    {"cullmode", RenderState_CullMode, false}, {"srcblend", RenderState_SrcBlend, false},
    {"destblend", RenderState_DestBlend, false}, {"srcblendalpha", RenderState_SrcBlendAlpha, false},
    {"destblendalpha", RenderState_DestBlendAlpha, false}, {"sepalphaenable", RenderState_SeparateAlphaBlend, false},
    {"colorwriteenable", RenderState_ColourWriteMask, false}, {"alphatestenable", RenderState_AlphaTest, false},
    {"alphatestref", RenderState_AlphaRef, false}, {"alphatestfunc", RenderState_AlphaFunc, false},
};

// No name in this table is the beginning of another. SetStateOfKey depends on that, because it
// stops at the first name the key starts with; a new name must keep to it, or the shorter one
// would catch keys meant for the longer.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SamplerState_MagFilter, false}, {"minfilter", SamplerState_MinFilter, false},
    {"mipfilter", SamplerState_MipFilter, false}, {"addressu", SamplerState_AddressU, false},
    {"addressv", SamplerState_AddressV, false}, {"mipmip", SamplerState_MinMip, true},
    {"maxmip", SamplerState_MaxMip, true}, {"mipbias", SamplerState_MipBias, true},
    {"maxaniso", SamplerState_MaxAnisotropy, false}, {"mipenable", SamplerState_MipUse, false},
};

// The step through uint32_t keeps a word with its top bit set positive: 0xFF0000FF is -16776961 as
// an int32_t and comes back to the script as 4278190335.
double UnsignedState(int32_t word) { return double(uint32_t(word)); }

// Reverse of StateWordOf. The flag must be the one the word was stored with, since the word itself
// does not tell an integer from a coded float.
double StateNumber(int32_t word, bool isFloat) { return isFloat ? double(RenderState_ToFloat(word)) : UnsignedState(word); }

// Integer words keep the low 32 bits of the value's 64-bit truncation, so a colour above 2^31
// comes back as it was stored.
int32_t StateWordOf(const RValue* value, bool isFloat)
{
    return isFloat ? RenderState_FromFloat(ArgFloat(value, 0)) : ArgInt32(value, 0);
}

// Converts the argument for the table-driven setters. gpu_set_state uses StateWordOf instead,
// which has no truth conversions: a map entry addressu0 holds the raw word, where 0 means repeat.
int32_t WordOf(StateWord word, const RValue* value)
{
    switch (word) {
    case StateWord::Truth: return ArgBool(value, 0) ? 1 : 0;
    case StateWord::InverseTruth: return ArgBool(value, 0) ? 0 : 1;
    case StateWord::Float: return RenderState_FromFloat(ArgFloat(value, 0));
    // Integer and Anisotropy share this conversion. The range of the anisotropy is checked in
    // SetSamplerRow, which can refuse the value; here there is no way to report it.
    default: return ArgInt32(value, 0);
    }
}

// The stage often comes straight from a script, so it is tested here before it is used to reach a
// sampler state.
bool IsStage(int32_t stage) { return stage >= 0 && stage < kTextureStages; }

// The values of a call given either `count` arguments or one array of them (at least `count`
// elements when `atLeast`); null after reporting the wrong count or the bad array.
const RValue* SpreadValues(int argc, const RValue* args, int32_t count, bool atLeast, const char* countMessage,
    const char* arrayMessage)
{
    // The callers ask for two or four values, so a single argument can only mean the array form.
    if (argc == count) return args;
    if (argc != 1) {
        ScriptErrorText(countMessage);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 0);
    // With `atLeast`, surplus elements are ignored: gpu_set_blendmode_ext given three elements
    // uses the first two. Otherwise the length must match exactly, so five elements are refused
    // where four are wanted. The null test has to come first, as the length is read through the
    // pointer.
    if (!array || array->length < count || (!atLeast && array->length != count)) {
        ScriptErrorText(arrayMessage);
        return nullptr;
    }
    // Points at the array's own elements, not at a copy, so callers read the values at once and do
    // not keep the pointer.
    return array->elements;
}

// The row is a template parameter because a registered builtin has a fixed signature with no room
// for extra data; each instantiation is a separate function bound to its row.
template <int Row>
void F_GpuSetRender(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const RenderSetter& row = kRenderSetters[Row];
    // Set before the count check so that a refused call has a result too. A successful call also
    // answers -1, so scripts cannot tell the two apart by the result.
    BuiltinResult_Real(result, -1.0);
    if (argc != 1) return ScriptErrorText(row.countMessage);
    RenderStates.SetRenderState(row.state, WordOf(row.word, args));
}

// Writes the four factors and the separate-alpha flag as one unit, so no factor or flag of an
// earlier blend mode remains beside the new ones.
void SetBlendFactors(int32_t source, int32_t destination, int32_t sourceAlpha, int32_t destinationAlpha, bool separate)
{
    RenderStates.SetRenderState(RenderState_SrcBlend, source);
    RenderStates.SetRenderState(RenderState_DestBlend, destination);
    RenderStates.SetRenderState(RenderState_SrcBlendAlpha, sourceAlpha);
    RenderStates.SetRenderState(RenderState_DestBlendAlpha, destinationAlpha);
    RenderStates.SetRenderState(RenderState_SeparateAlphaBlend, separate ? 1 : 0);
}

void F_GpuSetBlendmode(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 1) return ScriptErrorText("gpu_set_blendmode() - should be passed a single parameter");
    GR_SetBlendMode(ArgInt32(args, 0));
    // Clears the flag that an earlier gpu_set_blendmode_ext_sepalpha may have left at 1; a plain
    // mode uses one pair of factors for colour and alpha.
    RenderStates.SetRenderState(RenderState_SeparateAlphaBlend, 0);
}

void F_GpuSetBlendmodeExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const RValue* values = SpreadValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
        "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (!values) return;
    int32_t source = ArgInt32(values, 0), destination = ArgInt32(values, 1);
    // The pair is repeated for alpha, so (5, 6) stores 5, 6, 5, 6 with the flag at 0.
    // BlendModeOfFactors needs the alpha factors to equal the colour ones before it can name a
    // mode.
    SetBlendFactors(source, destination, source, destination, false);
}

void F_GpuSetBlendmodeExtSepalpha(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const RValue* values = SpreadValues(argc, args, 4, false,
        "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
        "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (!values) return;
    // The flag is set even when the alpha factors equal the colour factors.
    SetBlendFactors(ArgInt32(values, 0), ArgInt32(values, 1), ArgInt32(values, 2), ArgInt32(values, 3), true);
}

void F_GpuSetColourwriteenable(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const RValue* values = SpreadValues(argc, args, 4, false,
        "gpu_set_colourwriteenable() - should be passed four parameters",
        "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (!values) return;
    // Packs the four arguments into one word, the first in bit 0 and the fourth in bit 3: (1, 1,
    // 1, 0) gives 7. Any non-zero argument counts as on.
    int32_t mask = 0;
    for (int channel = 0; channel < 4; ++channel)
        if (ArgInt32(values, channel) != 0) mask |= 1 << channel;
    RenderStates.SetRenderState(RenderState_ColourWriteMask, mask);
}

void F_GpuSetFog(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const RValue* values = SpreadValues(argc, args, 4, false,
        "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
        "gpu_set_fog() - invalid array (must be 4 values)");
    if (!values) return;
    int32_t enable = ArgInt32(values, 0);
    RenderStates.SetRenderState(RenderState_FogEnable, enable);
    // Switching fog off leaves the stored colour and distances as they were, and the other three
    // arguments are not looked at, though they must still be present.
    if (enable == 0) return;
    // The top byte is forced to FF whatever the script passes, so 255 is stored as 0xFF0000FF. The
    // fog getters report the word with that byte included.
    RenderStates.SetRenderState(RenderState_FogColour, int32_t((uint32_t(ArgInt32(values, 1)) & 0xFFFFFFu) | 0xFF000000u));
    RenderStates.SetRenderState(RenderState_FogStart, RenderState_FromFloat(ArgFloat(values, 2)));
    RenderStates.SetRenderState(RenderState_FogEnd, RenderState_FromFloat(ArgFloat(values, 3)));
}

// Sets the row's states of one stage, or of every stage when `stage` is -1; a value the row
// refuses is reported on the debug console and changes nothing.
void SetSamplerRow(const SamplerSetter& row, const RValue* value, int32_t stage, bool allStages)
{
    int32_t word = WordOf(row.word, value);
    // Checked before the stage, so an anisotropy of 17 is reported even when the stage is not
    // valid either.
    if (row.word == StateWord::Anisotropy && (word < 1 || word > 16)) {
        DebugConsolePrintf("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
    }
    // A stage outside 0 to 7 is ignored without a message. The separate flag matters here: a
    // script that passes -1 to an _ext builtin is stopped by this test and does not reach all
    // stages.
    if (!allStages && !IsStage(stage)) return;
    int first = allStages ? 0 : stage, last = allStages ? kTextureStages - 1 : stage;
    // An unused second state is -1 and is skipped, so rows with one state and rows with two share
    // this loop.
    for (int s = first; s <= last; ++s)
        for (int state : row.states)
            if (state >= 0) RenderStates.SetSamplerState(s, state, word);
}

// The form without a stage: one call writes the state to all eight stages, replacing values set
// for single stages through the _ext form.
template <int Row>
void F_GpuSetSampler(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 1) return ScriptErrorText(kSamplerSetters[Row].countMessage);
    SetSamplerRow(kSamplerSetters[Row], args, -1, true);
}

template <int Row>
void F_GpuSetSamplerExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 2) return ScriptErrorText(kSamplerSetters[Row].extCountMessage);
    // The stage is the first argument and the value the second; SetSamplerRow expects a pointer to
    // the value, hence the step of one.
    SetSamplerRow(kSamplerSetters[Row], args + 1, ArgInt32(args, 0), false);
}

// Reads one render state back from the manager, so a value set earlier in the same script is seen
// even before a flush has passed it on.
template <int Row>
void F_GpuGetRender(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    const RenderGetter& row = kRenderGetters[Row];
    BuiltinResult_Real(result, 0.0);
    if (argc != 0) return ScriptErrorText(row.argumentMessage);
    int32_t word = RenderStates.GetRenderState(row.state);
    // Replaces the 0 written above, which is what a call with arguments is left with. Truth rows
    // turn any non-zero word into 1.
    BuiltinResult_Real(result, row.truth ? (word != 0 ? 1.0 : 0.0) : UnsignedState(word));
}

// Works the mode number out from the stored factors, so it also recognises a mode set through
// gpu_set_blendmode_ext or gpu_set_state. The separate-alpha flag is not consulted: factors 5, 6,
// 5, 6 give mode 0 with the flag on or off.
int32_t BlendModeOfFactors()
{
    int32_t source = RenderStates.GetRenderState(RenderState_SrcBlend);
    int32_t destination = RenderStates.GetRenderState(RenderState_DestBlend);
    // A mode has the same factors for alpha as for colour, so 5, 6 for colour with 1, 6 for alpha
    // matches none and gives -1.
    if (RenderStates.GetRenderState(RenderState_SrcBlendAlpha) != source ||
        RenderStates.GetRenderState(RenderState_DestBlendAlpha) != destination)
        return -1;
    // The row index is the mode number and the row holds its source and destination factors: 5, 2
    // is found at row 1 and answers 1. The rows differ from one another, so at most one can match.
    constexpr int32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    for (int32_t mode = 0; mode < 4; ++mode)
        if (kModes[mode][0] == source && kModes[mode][1] == destination) return mode;
    return -1;
}

void F_GpuGetBlendmode(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 0) return ScriptErrorText("gpu_get_blendmode() - shouldn't take any arguments");
    BuiltinResult_Real(result, BlendModeOfFactors());
}

// result := an array of the render states given, as unsigned numbers.
void StateArray(RValue& result, std::initializer_list<int> states)
{
    // Room for four states, the longest list passed by the callers below; a longer list needs a
    // larger buffer.
    double values[4];
    int32_t count = 0;
    for (int state : states) values[count++] = UnsignedState(RenderStates.GetRenderState(state));
    BuiltinResult_RealArray(result, values, count);
}

void F_GpuGetBlendmodeExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 0) return ScriptErrorText("gpu_get_blendmode_ext() - shouldn't take any arguments");
    // Source first, then destination, the order gpu_set_blendmode_ext takes, so the array can be
    // handed straight back to it.
    StateArray(result, {RenderState_SrcBlend, RenderState_DestBlend});
}

void F_GpuGetBlendmodeExtSepalpha(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 0) return ScriptErrorText("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    // Same order as the arguments of gpu_set_blendmode_ext_sepalpha, which accepts this array of
    // exactly four as its single argument.
    StateArray(result,
        {RenderState_SrcBlend, RenderState_DestBlend, RenderState_SrcBlendAlpha, RenderState_DestBlendAlpha});
}

void F_GpuGetColourwriteenable(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, 0.0);
    if (argc != 0) return ScriptErrorText("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    int32_t mask = RenderStates.GetRenderState(RenderState_ColourWriteMask);
    double channels[4];
    // Undoes the packing of the setter: a mask of 7 gives 1, 1, 1, 0.
    for (int channel = 0; channel < 4; ++channel) channels[channel] = (mask >> channel) & 1;
    BuiltinResult_RealArray(result, channels, 4);
}

void F_GpuGetFog(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Laid out as gpu_set_fog expects it, so the array can restore the fog later. The colour
    // includes the FF byte, for example 4278190335 for a colour of 255; the setter masks it off
    // and adds it again, so the round trip does not change it.
    const double values[4] = {
        RenderStates.GetRenderState(RenderState_FogEnable) != 0 ? 1.0 : 0.0,
        UnsignedState(RenderStates.GetRenderState(RenderState_FogColour)),
        RenderState_ToFloat(RenderStates.GetRenderState(RenderState_FogStart)),
        RenderState_ToFloat(RenderStates.GetRenderState(RenderState_FogEnd)),
    };
    BuiltinResult_RealArray(result, values, 4);
}

// Shared end of both sampler getters. The caller has already written the row's fallback, so
// returning early for a bad stage leaves that as the answer.
void AnswerSampler(RValue& result, const SamplerGetter& row, int32_t stage)
{
    if (!IsStage(stage)) return;
    int32_t word = RenderStates.GetSamplerState(stage, row.state);
    // The truth rows compare with one exact word rather than with non-zero, so a filter word of 2
    // answers 0.
    if (row.truthWhen >= 0) return BuiltinResult_Real(result, word == row.truthWhen ? 1.0 : 0.0);
    BuiltinResult_Real(result, StateNumber(word, row.isFloat));
}

template <int Row>
void F_GpuGetSampler(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    const SamplerGetter& row = kSamplerGetters[Row];
    BuiltinResult_Real(result, row.fallback);
    if (argc != 0) return ScriptErrorText(row.argumentMessage);
    // Stage 0 stands for the rest: after the setter without a stage all eight hold the same word.
    // Stages changed one by one have to be read with the _ext form.
    AnswerSampler(result, row, 0);
}

template <int Row>
void F_GpuGetSamplerExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const SamplerGetter& row = kSamplerGetters[Row];
    BuiltinResult_Real(result, row.fallback);
    if (argc != 1) return ScriptErrorText(row.extCountMessage);
    // A script's stage goes in unchecked, as AnswerSampler does the range test.
    AnswerSampler(result, row, ArgInt32(args, 0));
}

// Push and pop ignore their arguments and leave the result as it was passed in; the saved states
// are kept by the manager.
void F_GpuPushState(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { RenderStates.PushState(); }

void F_GpuPopState(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { RenderStates.PopState(); }

// Returns a new map that holds each listed render state once and each sampler state once per
// stage: 18 + 10 x 8 = 98 entries. The map is not destroyed here, so it stays until the script
// that received the handle destroys it.
void F_GpuGetState(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Taken before the map is created and held until it is filled, since the map is used through a
    // raw pointer in between.
    DsMutexLock lock;
    int32_t handle = DsMap_Create();
    CDS_Map* map = DsMap_FromIndex(handle);
    BuiltinResult_Real(result, handle);
    if (!map) return;
    for (const StateKey& key : kRenderKeys)
        map->AddFromCStrings(key.key, StateNumber(RenderStates.GetRenderState(key.state), key.isFloat), nullptr);
    for (const StateKey& key : kSamplerKeys)
        for (int stage = 0; stage < kTextureStages; ++stage) {
            // Builds keys such as magfilter0 to magfilter7, the form SetStateOfKey takes apart
            // again.
            const std::string name = key.key + std::to_string(stage);
            map->AddFromCStrings(name.c_str(), StateNumber(RenderStates.GetSamplerState(stage, key.state), key.isFloat),
                nullptr);
        }
}

// Sets the state a key names; keys that name none are skipped. A sampler key is a sampler name
// followed by a decimal stage (none gives stage 0); a stage that does not fit is no stage.
void SetStateOfKey(const char* key, const RValue* value)
{
    // Render names are compared whole and before the sampler names, so a render key with anything
    // added to it does not match here.
    for (const StateKey& render : kRenderKeys)
        if (std::strcmp(key, render.key) == 0)
            return RenderStates.SetRenderState(render.state, StateWordOf(value, render.isFloat));
    for (const StateKey& sampler : kSamplerKeys) {
        size_t length = std::strlen(sampler.key);
        // Only the front of the key is compared, because the stage number follows the name.
        if (std::strncmp(key, sampler.key, length) != 0) continue;
        const char* digits = key + length;
        const char* end = digits + std::strlen(digits);
        // Starts at 0 because from_chars leaves it alone when no digits follow: a bare magfilter
        // means stage 0. Parsing stops at the first character that is not a digit.
        int64_t stage = 0;
        // Parsed as 64 bits and compared with its 32-bit value, so that a large number cannot wrap
        // into a valid stage: 4294967296 narrows to 0, passes IsStage, and is refused by the last
        // test.
        if (std::from_chars(digits, end, stage).ec == std::errc::result_out_of_range || !IsStage(int32_t(stage)) ||
            stage != int32_t(stage))
            return;
        return RenderStates.SetSamplerState(int(stage), sampler.state, StateWordOf(value, sampler.isFloat));
    }
}

// Applies what the map contains and nothing else, so a script can pass a small map of its own to
// change a few states; states without a key keep their values.
void F_GpuSetState(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 1) return ScriptErrorText("gpu_set_state() - wrong number of arguments - should take ds_map");
    DsMutexLock lock;
    CDS_Map* map = DsMap_FromIndex(ArgInt32(args, 0));
    if (!map) return ScriptErrorText("gpu_set_state() - ds_map index is invalid");
    // Entries are applied in the order the map yields them. That matters only when two keys name
    // the same state, such as magfilter and magfilter0, where the later one wins.
    for (DsMapNode* node = map->First(); node; node = map->After(node)) {
        // Scripts may put other kinds of key in a map; those are passed over, not reported.
        if (RValueKind(&node->pair.key) != ValueKind_String) continue;
        const char* key = RValueStringText(&node->pair.key);
        if (key) SetStateOfKey(key, &node->pair.value);
    }
}

}  // namespace

// Binds the script names to the functions above. The last argument is the argument count, with -1
// for the builtins that take either separate values or one array and therefore check the count
// themselves.
void GpuState_Register()
{
    Builtin_Register("gpu_set_blendenable", F_GpuSetRender<SetBlendEnable>, 1);
    Builtin_Register("gpu_set_ztestenable", F_GpuSetRender<SetZTest>, 1);
    Builtin_Register("gpu_set_zfunc", F_GpuSetRender<SetZFunc>, 1);
    Builtin_Register("gpu_set_zwriteenable", F_GpuSetRender<SetZWrite>, 1);
    Builtin_Register("gpu_set_fog", F_GpuSetFog, -1);
    Builtin_Register("gpu_set_cullmode", F_GpuSetRender<SetCullMode>, 1);
    Builtin_Register("gpu_set_blendmode", F_GpuSetBlendmode, 1);
    Builtin_Register("gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1);
    Builtin_Register("gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1);
    // Both spellings of colour lead to the same function, here and among the getters.
    Builtin_Register("gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1);
    Builtin_Register("gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1);
    Builtin_Register("gpu_set_alphatestenable", F_GpuSetRender<SetAlphaTest>, 1);
    Builtin_Register("gpu_set_alphatestref", F_GpuSetRender<SetAlphaRef>, 1);
    // Filter and repeat are registered under two spellings, texfilter and tex_filter, with the
    // same instantiation behind both. The other sampler rows have the underscored spelling alone.
    Builtin_Register("gpu_set_texfilter", F_GpuSetSampler<TexFilter>, 1);
    Builtin_Register("gpu_set_texfilter_ext", F_GpuSetSamplerExt<TexFilter>, 2);
    Builtin_Register("gpu_set_texrepeat", F_GpuSetSampler<TexRepeat>, 1);
    Builtin_Register("gpu_set_texrepeat_ext", F_GpuSetSamplerExt<TexRepeat>, 2);
    Builtin_Register("gpu_set_tex_filter", F_GpuSetSampler<TexFilter>, 1);
    Builtin_Register("gpu_set_tex_filter_ext", F_GpuSetSamplerExt<TexFilter>, 2);
    Builtin_Register("gpu_set_tex_repeat", F_GpuSetSampler<TexRepeat>, 1);
    Builtin_Register("gpu_set_tex_repeat_ext", F_GpuSetSamplerExt<TexRepeat>, 2);
    Builtin_Register("gpu_set_tex_mip_filter", F_GpuSetSampler<TexMipFilter>, 1);
    Builtin_Register("gpu_set_tex_mip_filter_ext", F_GpuSetSamplerExt<TexMipFilter>, 2);
    Builtin_Register("gpu_set_tex_mip_bias", F_GpuSetSampler<TexMipBias>, 1);
    Builtin_Register("gpu_set_tex_mip_bias_ext", F_GpuSetSamplerExt<TexMipBias>, 2);
    Builtin_Register("gpu_set_tex_min_mip", F_GpuSetSampler<TexMinMip>, 1);
    Builtin_Register("gpu_set_tex_min_mip_ext", F_GpuSetSamplerExt<TexMinMip>, 2);
    Builtin_Register("gpu_set_tex_max_mip", F_GpuSetSampler<TexMaxMip>, 1);
    Builtin_Register("gpu_set_tex_max_mip_ext", F_GpuSetSamplerExt<TexMaxMip>, 2);
    Builtin_Register("gpu_set_tex_max_aniso", F_GpuSetSampler<TexMaxAniso>, 1);
    Builtin_Register("gpu_set_tex_max_aniso_ext", F_GpuSetSamplerExt<TexMaxAniso>, 2);
    Builtin_Register("gpu_set_tex_mip_enable", F_GpuSetSampler<TexMipEnable>, 1);
    Builtin_Register("gpu_set_tex_mip_enable_ext", F_GpuSetSamplerExt<TexMipEnable>, 2);

    // The getters without a stage take no arguments and the _ext getters take one, the stage.
    // SamplerRow names index the getter table here, while the render rows use the Get names.
    Builtin_Register("gpu_get_blendenable", F_GpuGetRender<GetBlendEnable>, 0);
    Builtin_Register("gpu_get_ztestenable", F_GpuGetRender<GetZTest>, 0);
    Builtin_Register("gpu_get_zfunc", F_GpuGetRender<GetZFunc>, 0);
    Builtin_Register("gpu_get_zwriteenable", F_GpuGetRender<GetZWrite>, 0);
    Builtin_Register("gpu_get_fog", F_GpuGetFog, 0);
    Builtin_Register("gpu_get_cullmode", F_GpuGetRender<GetCullMode>, 0);
    Builtin_Register("gpu_get_blendmode", F_GpuGetBlendmode, 0);
    Builtin_Register("gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0);
    Builtin_Register("gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0);
    Builtin_Register("gpu_get_blendmode_src", F_GpuGetRender<GetSrcBlend>, 0);
    Builtin_Register("gpu_get_blendmode_dest", F_GpuGetRender<GetDestBlend>, 0);
    Builtin_Register("gpu_get_blendmode_srcalpha", F_GpuGetRender<GetSrcBlendAlpha>, 0);
    Builtin_Register("gpu_get_blendmode_destalpha", F_GpuGetRender<GetDestBlendAlpha>, 0);
    Builtin_Register("gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0);
    Builtin_Register("gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0);
    Builtin_Register("gpu_get_alphatestenable", F_GpuGetRender<GetAlphaTest>, 0);
    Builtin_Register("gpu_get_alphatestref", F_GpuGetRender<GetAlphaRef>, 0);
    Builtin_Register("gpu_get_texfilter", F_GpuGetSampler<TexFilter>, 0);
    Builtin_Register("gpu_get_texfilter_ext", F_GpuGetSamplerExt<TexFilter>, 1);
    Builtin_Register("gpu_get_texrepeat", F_GpuGetSampler<TexRepeat>, 0);
    Builtin_Register("gpu_get_texrepeat_ext", F_GpuGetSamplerExt<TexRepeat>, 1);
    Builtin_Register("gpu_get_tex_filter", F_GpuGetSampler<TexFilter>, 0);
    Builtin_Register("gpu_get_tex_filter_ext", F_GpuGetSamplerExt<TexFilter>, 1);
    Builtin_Register("gpu_get_tex_repeat", F_GpuGetSampler<TexRepeat>, 0);
    Builtin_Register("gpu_get_tex_repeat_ext", F_GpuGetSamplerExt<TexRepeat>, 1);
    Builtin_Register("gpu_get_tex_mip_filter", F_GpuGetSampler<TexMipFilter>, 0);
    Builtin_Register("gpu_get_tex_mip_filter_ext", F_GpuGetSamplerExt<TexMipFilter>, 1);
    Builtin_Register("gpu_get_tex_mip_bias", F_GpuGetSampler<TexMipBias>, 0);
    Builtin_Register("gpu_get_tex_mip_bias_ext", F_GpuGetSamplerExt<TexMipBias>, 1);
    Builtin_Register("gpu_get_tex_min_mip", F_GpuGetSampler<TexMinMip>, 0);
    Builtin_Register("gpu_get_tex_min_mip_ext", F_GpuGetSamplerExt<TexMinMip>, 1);
    Builtin_Register("gpu_get_tex_max_mip", F_GpuGetSampler<TexMaxMip>, 0);
    Builtin_Register("gpu_get_tex_max_mip_ext", F_GpuGetSamplerExt<TexMaxMip>, 1);
    Builtin_Register("gpu_get_tex_max_aniso", F_GpuGetSampler<TexMaxAniso>, 0);
    Builtin_Register("gpu_get_tex_max_aniso_ext", F_GpuGetSamplerExt<TexMaxAniso>, 1);
    Builtin_Register("gpu_get_tex_mip_enable", F_GpuGetSampler<TexMipEnable>, 0);
    Builtin_Register("gpu_get_tex_mip_enable_ext", F_GpuGetSamplerExt<TexMipEnable>, 1);

    // These four work on the state as a whole: push and pop through the manager's own storage, get
    // and set through a ds_map the script can read and edit.
    Builtin_Register("gpu_push_state", F_GpuPushState, 0);
    Builtin_Register("gpu_pop_state", F_GpuPopState, 0);
    Builtin_Register("gpu_get_state", F_GpuGetState, 0);
    Builtin_Register("gpu_set_state", F_GpuSetState, 1);
}
