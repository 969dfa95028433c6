// The miscellaneous module's builtins over the window and the clipboard. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// window_handle and window_device: the SDL window and the GL context, as pointers.
void F_WindowHandle(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_WindowDevice(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// clipboard_has_text, clipboard_set_text (a string; anything else answers 0) and clipboard_get_text.
void F_ClipboardHasText(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ClipboardSetText(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ClipboardGetText(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
