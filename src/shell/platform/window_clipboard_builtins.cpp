/*
 * Exposes the window's native pointers and the system clipboard to scripts, each builtin passing
 * straight through to the platform layer and wrapping the answer as a script value.
 */
#include "shell/platform/window_clipboard_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "platform/window/clipboard.h"
#include "platform/window/window.h"

#include <string>

namespace {

// The pointer is widened to 64 bits and tagged as a pointer kind, so it is not mistaken for a
// number.
RValue PointerValue(void* pointer)
{
    return RValue{.i64 = int64_t(reinterpret_cast<intptr_t>(pointer)), .flags = 0, .kind = ValueKind_Ptr};
}

}  // namespace

// Native extensions take the SDL window for the window's handle and the GL context for its device.
void F_WindowHandle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = PointerValue(PlatformWindow_NativeWindow());
}

void F_WindowDevice(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = PointerValue(PlatformWindow_NativeContext());
}

void F_ClipboardHasText(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Clipboard_HasText() ? 1 : 0);
}

void F_ClipboardSetText(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Numbers are not converted to text: the clipboard stays as it is and the answer is 0.
    if (argc < 1 || RValueKind(&args[0]) != ValueKind_String) {
        result = RValue_Real(0);
        return;
    }
    const std::string text = ArgString(args, 0);
    // After a successful set, result is left as the caller prepared it.
    Clipboard_SetText(text.c_str());
}

void F_ClipboardGetText(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueInitString(&result, Clipboard_GetText().c_str());
}
