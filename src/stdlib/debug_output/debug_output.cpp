#include "stdlib/debug_output/debug_output.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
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

void PrintLine(const std::string& text)
{
    size_t start = 0;
    if (text.size() > WholeLineLimit) {
        for (; text.size() - start > PieceSize; start += PieceSize)
            DebugConsole.Output("%s", text.substr(start, PieceSize).c_str());
    }
    DebugConsole.Output("%s\n", text.c_str() + start);
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebuggerMessage_Text, "%s", text.c_str());
}

void PrintFilled(const char* format, const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    PrintLine(String_FormatPlaceholders(format, pointers.data(), int32_t(pointers.size())));
}

}  // namespace

void DebugPrintValue(const RValue* value) { PrintLine(TextOf(value)); }

void F_ShowDebugMessage(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1) return;
    if (RValueKind(&args[0]) != ValueKind_String || argc < 2) return DebugPrintValue(&args[0]);
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) texts.push_back(TextOf(&args[i]));
    PrintFilled(RValueStringText(&args[0]) ? RValueStringText(&args[0]) : "", texts);
}

void F_ShowDebugMessageExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) != ValueKind_String) return ScriptError("string_build_ext :: argument 0 is not a string");
    if (RValueKind(&args[1]) != ValueKind_Array || args[1].array == nullptr)
        return ScriptError("string_build_ext :: argument 1 is not an array");
    std::vector<std::string> texts;
    for (int32_t i = 0; i < args[1].array->length; ++i) texts.push_back(TextOf(&args[1].array->elements[i]));
    PrintFilled(RValueStringText(&args[0]) ? RValueStringText(&args[0]) : "", texts);
}
