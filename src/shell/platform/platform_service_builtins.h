// The platform module's builtins that are not queries of the machine: virtual keys, base64, MD5
// and SHA-1 digests of texts and files, the inert cloud and analytics entry points, the pause
// flag, the release-mode switch and the power switch, which has no effect here (the
// orientation switches answer 0 through the stubs). The platform table registers them in its
// fixed order. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void F_VirtualKeyAdd(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VirtualKeyDelete(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VirtualKeyShow(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_VirtualKeyHide(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// No cloud service exists: the saves check their arguments and answer the request counter's
// current value, which nothing advances.
void F_CloudFileSave(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_CloudStringSave(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_CloudSynchronise(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_CodeIsCompiled(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_OsIsPaused(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Texts longer than a script string can hold answer "".
void F_Base64Encode(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Base64Decode(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// The unicode forms digest each code point as 16-bit little-endian units: one below 0x10000,
// else its low then its high 16 bits (no surrogate pairs). The file forms read beneath the save
// area, then the game folder, and answer "" for a file found in neither.
void F_Md5StringUnicode(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Md5StringUtf8(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Md5File(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Sha1StringUnicode(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Sha1StringUtf8(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_Sha1File(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_OsPowersaveEnable(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_AnalyticsEvent(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Checks that the arguments after the first come in (string, number) pairs; sends nothing.
void F_AnalyticsEventExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// Switches the data structures' checks, the checked or unchecked grid accessors and the guarded or
// fast vertex writers, vertex_submit and vertex_freeze together.
void F_VslReleaseMode(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_ExtensionStubfuncString(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
