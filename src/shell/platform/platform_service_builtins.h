// The platform module's builtins that are not queries of the machine: virtual keys, base64, MD5
// and SHA-1 digests of texts and files, the inert cloud and analytics entry points, the pause
// flag, the release-mode switch and the power switch, which has no effect here (the
// orientation switches answer 0 through the stubs). The platform table registers them in its
// fixed order. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void VirtualKey_AddBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void VirtualKey_DeleteBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void VirtualKey_ShowBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void VirtualKey_HideBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// No cloud service exists: the saves check their arguments and answer the request counter's
// current value, which nothing advances.
void Cloud_FileSaveBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Cloud_StringSaveBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Cloud_SynchroniseBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Code_IsCompiledBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Os_IsPausedBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Texts longer than a script string can hold answer "".
void Base64_EncodeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Base64_DecodeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The unicode forms digest each code point as 16-bit little-endian units: one below 0x10000,
// else its low then its high 16 bits (no surrogate pairs). The file forms read beneath the save
// area, then the game folder, and answer "" for a file found in neither.
void Md5_StringUnicodeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Md5_StringUtf8Builtin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Md5_FileBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Sha1_StringUnicodeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Sha1_StringUtf8Builtin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Sha1_FileBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Os_PowersaveEnableBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Analytics_EventBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Checks that the arguments after the first come in (string, number) pairs; sends nothing.
void Analytics_EventExtBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Switches the data structures' checks, the checked or unchecked grid accessors and the guarded or
// fast vertex writers, vertex_submit and vertex_freeze together.
void Vsl_ReleaseModeBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void Extension_StubStringBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
