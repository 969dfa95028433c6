// The miscellaneous module's builtins over the window and the clipboard: window_handle,
// window_device and clipboard_has_text, clipboard_set_text, clipboard_get_text, registered in
// their fixed order in the "Misc.." step. Main thread only.
#pragma once

void WindowClipboardBuiltins_Register();
