/*
 * Lets a script describe a vertex format one call at a time. The begin call allocates an empty
 * format, the add calls append elements in call order, and the end call hands it to the format
 * table and returns its id. The shared pair Building and NextBit holds the progress between calls,
 * so only one format can be under construction. The named add builtins differ just in element
 * type, usage and error texts.
 */
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/vertex_format.h"

namespace {

// The format between vertex_format_begin and vertex_format_end, and the bit its next element
// gets: 1 after begin, shifted once per element, so 0 after the thirty-second.
VertexFormat* Building = nullptr;
uint32_t NextBit = 0;

// The texts a named add builtin reports: no format being built, and no bit left.
struct AddTexts {
    const char* notStarted;
    const char* tooMany;
};

// Both checks come before any change, so a refused call leaves the format and NextBit as they
// were. The first three elements get bits 1, 2 and 4.
void AddElement(const AddTexts& texts, int32_t type, int32_t usage)
{
    if (!Building) return ScriptError("%s", texts.notStarted);
    if (NextBit == 0) return ScriptError("%s", texts.tooMany);
    VertexFormat_AddElement(Building, type, usage, NextBit);
    NextBit <<= 1;
}

void F_VertexFormatBegin(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    // The result is -1 even when the call succeeds; the id comes from vertex_format_end.
    BuiltinResult_Real(result, -1.0);
    if (argc != 0) return ScriptError("vertex_format_begin(): Illegal argument count");
    if (Building) return ScriptError("vertex_format_begin(): Can't start a new format, still creating another one.");
    // The clear matters: the element count and both masks must start at 0, and the element array
    // at null, for VertexFormat_AddElement to build on.
    Building = static_cast<VertexFormat*>(MM_Alloc(sizeof(VertexFormat), true));
    NextBit = 1;
}

void F_VertexFormatAddPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    AddElement({"vertex_format_add_position(): haven't started a new format.",
                "vertex_format_add_position(): Too many elements"},
               VertexType_Float2, VertexUsage_Position);
}

void F_VertexFormatAddPosition3d(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Shares its usage with the two-float position but takes 12 bytes instead of 8, so later
    // elements shift by 4.
    AddElement({"vertex_format_add_position_3d(): haven't started a new format.",
                "vertex_format_add_position_3d(): Too many elements"},
               VertexType_Float3, VertexUsage_Position);
}

void F_VertexFormatAddColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Four bytes in all, which the input elements describe as normalised RGBA.
    AddElement(
        {"vertex_format_add_colour(): haven't started a new format.", "vertex_format_add_colour(): Too many elements"},
        VertexType_Colour, VertexUsage_Colour);
}

void F_VertexFormatAddNormal(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    AddElement(
        {"vertex_format_add_normal(): haven't started a new format.", "vertex_format_add_normal(): Too many elements"},
        VertexType_Float3, VertexUsage_Normal);
}

void F_VertexFormatAddTextcoord(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Repeated calls are allowed; the second texture coordinate gets semantic index 1.
    AddElement({"vertex_format_add_textcoord(): haven't started a new format.",
                "vertex_format_add_textcoord(): Too many elements"},
               VertexType_Float2, VertexUsage_TexCoord);
}

// Besides its own checks of type and usage, it is refused without a format being built or with
// no element bit left, as the named add builtins are.
void F_VertexFormatAddCustom(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t type = BuiltinArg_Int32(argc, args, 0);
    int32_t usage = BuiltinArg_Int32(argc, args, 1);
    // Type is checked before usage, and both before AddElement looks for a format, so a bad type
    // is the error reported even when no format was begun.
    if (type < VertexType_Float1 || type > VertexType_UByte4)
        return ScriptError("vertex_format_add_custom(): illegal types");
    // Accepts 1 to 14, including 7 to 13, which VertexUsage does not name. All of these fit the
    // 32-bit usage mask with a bit of their own.
    if (usage < VertexUsage_Position || usage > VertexUsage_Sample)
        return ScriptError("vertex_format_add_custom(): illegal usage");
    // Blend data is stored as texture coordinates and numbered along with them: a texture
    // coordinate, then blend weights, then blend indices become usage 4 with semantic indices 0, 1
    // and 2. The usage mask shows only the texture coordinate bit.
    if (usage == VertexUsage_BlendWeight || usage == VertexUsage_BlendIndices) usage = VertexUsage_TexCoord;
    AddElement(
        {"vertex_format_add_custom(): haven't started a new format.", "vertex_format_add_custom(): Too many elements"},
        type, usage);
}

void F_VertexFormatEnd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    if (!Building) return ScriptError("vertex_format_end(): Can't end format, you haven't started one yet.");
    // The table owns the format from here on. Building must then be cleared, or
    // VertexFormat_AbandonBuilding would free a format still in the table. A format without
    // elements also gets an id, with stride 0 and no input elements.
    BuiltinResult_Real(result, VertexFormat_Insert(Building));
    Building = nullptr;
    NextBit = 0;
}

void F_VertexFormatDelete(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // A format still being built cannot be reached this way, as it enters the table only at
    // vertex_format_end.
    VertexFormat_Delete(int32_t(BuiltinArg_UInt32(argc, args, 0)));
}

}  // namespace

void VertexFormat_AbandonBuilding()
{
    // Only the element array needs freeing besides the record, because input elements are not
    // built until VertexFormat_Insert. The test guards the read of Building->elements.
    if (Building) MemoryManager_Free(Building->elements);
    MemoryManager_Free(Building);
    Building = nullptr;
    NextBit = 0;
}

void VertexFormat_Register()
{
    Builtin_Register("vertex_format_begin", F_VertexFormatBegin, 0);
    Builtin_Register("vertex_format_add_position", F_VertexFormatAddPosition, 0);
    Builtin_Register("vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0);
    Builtin_Register("vertex_format_add_colour", F_VertexFormatAddColour, 0);
    // Both spellings share one function, so an error from vertex_format_add_color names
    // vertex_format_add_colour.
    Builtin_Register("vertex_format_add_color", F_VertexFormatAddColour, 0);
    Builtin_Register("vertex_format_add_normal", F_VertexFormatAddNormal, 0);
    Builtin_Register("vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0);
    Builtin_Register("vertex_format_add_texcoord", F_VertexFormatAddTextcoord, 0);
    Builtin_Register("vertex_format_add_custom", F_VertexFormatAddCustom, 2);
    Builtin_Register("vertex_format_end", F_VertexFormatEnd, 0);
    Builtin_Register("vertex_format_delete", F_VertexFormatDelete, 1);
}
