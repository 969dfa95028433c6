#include "stdlib/debug_output/debug_output.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_text.h"
#include "stdlib/strings/string_building.h"

#include <string>
#include <vector>

namespace {

constexpr size_t WholeLineLimit = 1024;
constexpr size_t PieceSize = 1023;
constexpr int32_t DebuggerMessage_Text = 1;

std::string TextOf(const RValue* value)
{
    if (RValueKind(value) == ValueKind_String) {
        const char* text = RValueStringText(value);
        return text != nullptr ? text : "";
    }
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    return text.buffer.data != nullptr ? std::string(text.buffer.data, size_t(text.buffer.length)) : "";
}

// `text` ends with a NUL after its `length` bytes.
void PrintLine(const char* text, size_t length)
{
    size_t start = 0;
    if (length > WholeLineLimit) {
        for (; length - start > PieceSize; start += PieceSize) DebugConsole.Output("%.*s", int(PieceSize), text + start);
    }
    DebugConsole.Output("%s\n", text + start);
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebuggerMessage_Text, "%s", text);
}

void PrintLine(const std::string& text) { PrintLine(text.c_str(), text.size()); }

// A string is held by reference, so a long text given many times is not copied before the
// filled text is sized.
void Hold(HeldTexts* texts, const RValue* value)
{
    if (RValueKind(value) == ValueKind_String) return texts->Add(value);
    texts->AddText(TextOf(value));
}

// The filled text is sized before it is built, so a format that repeats a placeholder of a long
// text is refused (reported as a failed allocation) rather than built.
void PrintFilled(const char* format, const HeldTexts& texts)
{
    size_t length = 0;
    char* filled = String_FormatPlaceholders(format, texts.Views(), &length);
    if (filled == nullptr) return;
    PrintLine(filled, length);
    MemoryManager_Free(filled);
}

}  // namespace

void DebugPrintValue(const RValue* value) { PrintLine(TextOf(value)); }

void F_ShowDebugMessage(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1) return;
    if (RValueKind(&args[0]) != ValueKind_String || argc < 2) return DebugPrintValue(&args[0]);
    HeldTexts texts;
    for (int i = 1; i < argc; ++i) Hold(&texts, &args[i]);
    PrintFilled(RValueStringText(&args[0]) ? RValueStringText(&args[0]) : "", texts);
}

void F_ShowDebugMessageExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) != ValueKind_String) return ScriptError("string_build_ext :: argument 0 is not a string");
    if (RValueKind(&args[1]) != ValueKind_Array || args[1].array == nullptr)
        return ScriptError("string_build_ext :: argument 1 is not an array");
    HeldTexts texts;
    for (int32_t i = 0; i < args[1].array->length; ++i) Hold(&texts, &args[1].array->elements[i]);
    PrintFilled(RValueStringText(&args[0]) ? RValueStringText(&args[0]) : "", texts);
}
