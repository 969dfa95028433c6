// KWRunnerInterface: the table of 99 entry points through which native extension code calls back
// into the runner, handed to each extension library's KWExtensionInitialise. Its layout is an
// external interface: slot order and signatures never change. Every entry is an exception
// barrier (a script error is reported and the entry answers its failure value), and entries that
// touch script values or runner tables refuse to run off the main thread. Entries whose runner
// service this program lacks answer zero (or nothing) after saying they are not available.
#pragma once

#include "io/async/async_requests.h"

#include <cstddef>
#include <cstdint>

class KWObjectBase;
struct RValue;
struct SpriteAsyncLoad;

// An extension library finds an entry by its slot, not its name: Code_Alloc is slot 4 at byte 32,
// and Array_Length, the last, is slot 98 at byte 784. Inserting, dropping or moving an entry
// shifts those after it, and a built library would then call through the wrong pointer.
struct KWRunnerInterface {
    void (*DebugConsolePrintf)(const char* format, ...);
    void (*ErrorConsolePrintf)(const char* format, ...);
    void (*ShowMessageUTF8)(const char* text);
    void (*ScriptError)(const char* format, ...);
    // Blocks from here go back through Code_Realloc or Code_Free, not the library's own free,
    // since a library may link a C runtime with a separate heap.
    void* (*Code_Alloc)(uint64_t size);
    void* (*Code_Realloc)(void* block, uint64_t size);
    void (*Code_Free)(void* block);
    char* (*VM_StrDup)(const char* text);
    // The Arg entries take the whole argument array and an index but no count, so the caller must
    // already know that i lies inside args.
    bool (*ArgBool)(const RValue* args, int32_t i);
    float (*ArgFloat)(const RValue* args, int32_t i);
    double (*ArgReal)(const RValue* args, int32_t i);
    // Any int32_t can be a genuine argument, so the returned number alone does not show that the
    // conversion failed.
    int32_t (*ArgInt32)(const RValue* args, int32_t i);
    uint32_t (*ArgUInt32)(const RValue* args, int32_t i);
    int64_t (*ArgInt64)(const RValue* args, int32_t i);
    void* (*ArgPointer)(const RValue* args, int32_t i);
    // The result does not tell whether it holds a number or an address; the caller has to know
    // which one it asked for.
    int64_t (*ArgNumberOrPointer)(const RValue* args, int32_t i);
    const char* (*ArgString)(const RValue* args, int32_t i);
    bool (*RValueToBool)(const RValue* value);
    double (*RValueAsReal)(const RValue* value);
    void* (*RValueToPointer)(const RValue* value);
    int64_t (*RValueToInt64)(const RValue* value);
    int32_t (*RValueToInt32)(const RValue* value);
    int32_t (*RValueHash)(const RValue* value);
    void (*Array_SetValue)(RValue* array, const RValue* value, KWObjectBase* self, int32_t index);
    bool (*Array_GetValue)(RValue* out, RValue* array, KWObjectBase* self, int32_t index, bool referenceMode, bool grow);
    void (*RValue_Copy)(RValue* destination, const RValue* source);
    int32_t (*RValue_GetKind)(const RValue* value);
    void (*RValue_Free)(RValue* value);
    void (*RValueSetString)(RValue* value, const char* text);
    void (*CreateRealArray)(RValue* out, int32_t count, const double* reals);
    int32_t (*Script_FindByName)(const char* name);
    // Holds slot 31, byte 248, so that Function_Find stays at byte 256; without it the 67 entries
    // that follow would all move.
    void* reserved31;
    bool (*Function_Find)(const char* name, int32_t* id);
    // The answer reaches process after this call has returned, so record must outlive the call;
    // the address of a local variable would dangle.
    void (*Http_Get)(const char* url, int32_t unused, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                     void* record);
    // No length goes with body, so it ends at its first zero byte, and binary data holding zeros
    // would be cut short.
    void (*Http_Post)(const char* url, const char* body, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                      void* record);
    void (*Http_Request)(const char* url, const char* method, const char* headers, const char* body,
                         AsyncProcessCallback process, AsyncRecordCallback cleanup, void* record, int32_t size);
    int32_t (*SpriteDownload_Process)(HTTP_REQ_CONTEXT* request, void* record, int32_t* map);
    void (*SpriteDownload_Cleanup)(HTTP_REQ_CONTEXT* request);
    SpriteAsyncLoad* (*Sprite_AddEntry)(int32_t* index, int32_t originX, int32_t originY, int32_t frames,
                                        uint32_t flags);
    // Keep readings in 64 bits: an int32_t count of microseconds overflows after about 2147
    // seconds, roughly 36 minutes.
    int64_t (*MicrosecondClock)();
    // A sixtieth of a second is about 16667 here; a time in milliseconds must be multiplied by
    // 1000 first.
    void (*SleepMicrosecondsImpl)(int64_t microseconds);
    void* (*Mutex_Create)(const char* name);
    void (*Mutex_Destroy)(void* mutex);
    void (*Mutex_Lock)(void* mutex);
    void (*Mutex_Unlock)(void* mutex);
    void (*PostAsyncEvent)(int32_t map, int32_t event);
    void (*PostAsyncEventWithBuffer)(int32_t map, int32_t event, void* buffer);
    // Nothing but count marks the end of the variadic arguments, so a count larger than what was
    // passed reads arguments that do not exist.
    int32_t (*CreateDsMap)(int32_t count, ...);
    bool (*DsMap_AddRealLocked)(int32_t map, const char* key, double real);
    bool (*DsMap_AddStringLocked)(int32_t map, const char* key, const char* text);
    // Integers beyond 9007199254740992 (2 to the 53rd) are not all exact in a double, so large ids
    // belong here and not in DsMap_AddRealLocked.
    bool (*DsMap_AddInt64Locked)(int32_t map, const char* key, int64_t value);
    bool (*Buffer_CopyOut)(int32_t buffer, void** outData, uint32_t* outSize);
    // The size is signed here but unsigned in Buffer_CopyOut: a length above 2147483647 obtained
    // there would turn negative when passed back.
    int32_t (*Buffer_CopyIn)(int32_t buffer, int32_t offset, const void* data, int32_t size);
    int32_t (*Buffer_Create)(int32_t size, int32_t kind, int32_t alignment);
    volatile int32_t* unusedFlag;
    // This is the address of the counter, not a copy, so a change made through it is seen by
    // everyone who draws ids from it.
    int32_t* nextAsyncRequestId;
    int32_t (*DsList_Create)();
    void (*DsMap_AddList)(int32_t map, const char* key, int32_t list);
    void (*DsList_AddMap)(int32_t list, int32_t map);
    void (*DsMap_ClearIndex)(int32_t map);
    void (*DsList_ClearIndex)(int32_t list);
    bool (*File_ExistsInBundle)(const char* name);
    bool (*ResolveBundlePath)(char* out, int32_t size, const char* name);
    bool (*File_ExistsInSaveArea)(const char* name);
    bool (*ResolveSavePath)(char* out, int32_t size, const char* name);
    // Base64 turns each group of 3 bytes, the last one padded, into 4 characters: 10 bytes become
    // 16, and a closing zero would need a 17th.
    bool (*Base64EncodeChecked)(const void* source, size_t sourceLength, char* destination, size_t destinationSize);
    void (*DsList_AddInt64)(int32_t list, int64_t value);
    void (*Whitelist1_AddDirectory)(const char* path);
    void (*Whitelist1_AddFile)(const char* path);
    void (*Whitelist2_AddDirectory)(const char* path);
    void (*Whitelist2_AddFile)(const char* path);
    const char* (*RValueKindName)(const RValue* value);
    bool (*DsMap_AddBoolLocked)(int32_t map, const char* key, bool value);
    bool (*DsMap_AddValueLocked)(int32_t map, const char* key, const RValue* value);
    bool (*DsMap_DestroyLocked)(int32_t map);
    void (*Struct_Create)(RValue* out);
    void (*Struct_AddBool)(RValue* object, const char* name, bool value);
    void (*Struct_AddReal)(RValue* object, const char* name, double value);
    void (*Struct_AddInt32)(RValue* object, const char* name, int32_t value);
    void (*Struct_AddValue)(RValue* object, const char* name, const RValue* value);
    void (*Struct_AddText)(RValue* object, const char* name, const char* text);
    bool (*Whitelist1_HasDirectoryFor)(const char* path);
    bool (*Whitelist2_Allows)(const char* path);
    void (*Whitelist1_Add)(const char* path, bool isDirectory);
    bool (*DirectoryExists)(const char* path);
    void* (*Buffer_Get)(int32_t index);
    int32_t (*GetInt32At44)(const void* record);
    void* (*GetPointerAt24)(const void* record);
    const char* (*GetSavePrePend)();
    // Has the signature of Struct_AddInt32 but its own slot, 89 against 78; both must stay,
    // because a library may call either.
    void (*Struct_AddInt32Again)(RValue* object, const char* name, int32_t value);
    void (*Struct_AddInt64)(RValue* object, const char* name, int64_t value);
    RValue* (*Struct_FindMember)(RValue* object, const char* name);
    int32_t (*Struct_GetMemberNames)(RValue* object, const char** names, int32_t* inOutCount);
    RValue* (*ArgStruct)(RValue* args, int32_t i);
    void (*ExtensionOption_Get)(RValue* out, const char* extensionName, const char* optionName);
    const char* (*ExtensionOption_GetText)(const char* extensionName, const char* optionName);
    double (*ExtensionOption_GetReal)(const char* extensionName, const char* optionName);
    bool (*GetHeaderFlag16)();
    int32_t (*Array_Length)(const RValue* value);
};

// Catches an added or dropped entry, as 99 times 8 is 792, and a build with 4-byte pointers. Two
// swapped entries keep the size and pass unnoticed.
static_assert(sizeof(KWRunnerInterface) == 792, "99 pointer-sized slots");

// The one table, filled on first use and never changed after.
const KWRunnerInterface* RunnerInterface_Get();

// Hands a library's "RegisterCallbacks" function the async-event poster, the ds_map maker and
// the locked ds_map adds of a number and of a text.
void RunnerInterface_RegisterCallbacks(void* function);
