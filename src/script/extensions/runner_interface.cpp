// The filling of the runner interface table. Each slot is a guarded wrapper around a runner
// function, or a plain read of a record the extension hands in.
#include "script/extensions/runner_interface.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/message_box.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/memory/code_memory.h"
#include "core/memory/memory_manager.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/runtime/runner_lock.h"
#include "core/streams/buffer_table.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/async/http_header_lines.h"
#include "io/async/http_threads.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/system/clock.h"
#include "platform/system/critical_section.h"
#include "platform/system/thread.h"
#include "script/code/function_lookup.h"
#include "script/code/script.h"
#include "script/extensions/extension.h"
#include "sprites/table/sprite_downloads.h"
#include "stdlib/containers/ds_extension_access.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map_producers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>

namespace {

// These two name the MainOnly argument of Guarded, so each line of the table shows which threads
// may use the slot.
constexpr bool AnyThread = false;
constexpr bool MainThreadOnly = true;

// A runner function behind the exception barrier (and, for main-thread functions, the thread test).
template <int Slot, auto Function, bool MainOnly, class R, class... A>
R Guarded(A... arguments)
{
    if (MainOnly && !ThreadIsMain()) {
        // The slot number serves only this message and is no index into the table. The refused
        // call answers the empty value of its type: 0, false, null, or nothing for void.
        ErrorConsolePrintf("ERROR :: runner interface entry %d called off the main thread\n", Slot);
        return R();
    }
    // The script state is recorded before the try, because an error thrown deep inside the runner
    // skips the code that would have wound it back.
    const ScriptStateAtTry state;
    try {
        return Function(arguments...);
    } catch (KWVSLException& exception) {
        state.Restore();
        // The exception carries a script value that no one else will release once it is caught
        // here.
        RValueFree(&exception.value);
        return R();
    }
}

std::string Formatted(const char* format, va_list arguments)
{
    va_list measure;
    // Measuring uses up an argument list, so it runs on a copy and leaves the original for the
    // second pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    // One byte more is reserved for the NUL that vsnprintf writes, and the resize below drops it:
    // "%d items" with 12 measures 8, formats into 9 and ends as 8.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

void ErrorPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Formatted(format, arguments);
    va_end(arguments);
    // The finished text goes through "%s", so a percent sign inside it is not read as a format
    // again.
    ErrorConsolePrintf("%s", text.c_str());
}

// Off the main thread the error is printed, never raised.
void ReportScriptError(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // The text is cut to 1023 characters and its NUL when it is longer than the buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (!ThreadIsMain()) {
        ErrorConsolePrintf("ERROR!!! :: %s\n", text);
        return;
    }
    // The error is raised and caught in the same place, so it is handled as a script error but
    // never unwinds through the extension's frames; the extension's code carries on after the
    // call.
    const ScriptStateAtTry state;
    try {
        ScriptError("%s", text);
    } catch (KWVSLException& exception) {
        state.Restore();
        RValueFree(&exception.value);
    }
}

char* StrDup(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

void PostEvent(int32_t map, int32_t subtype) { PostAsyncEvent(map, subtype); }

// Native code names the buffer by the address slot 85 gave it.
void PostEventWithBuffer(int32_t map, int32_t subtype, void* buffer)
{
    // The event takes an index, so the address is turned back into one; note that the index comes
    // before the subtype here, while the slot has the subtype first.
    PostAsyncEventWithBuffer(map, Buffer_IndexOf(static_cast<const IBuffer*>(buffer)), subtype);
}

// No bytes are copied: the caller gets the address of the buffer's own block and its used length.
// The lock covers only this read, so it does not keep the block in place once the function has
// returned.
bool BufferCopyOut(int32_t index, void** data, uint32_t* size)
{
    CriticalSectionLock lock(&Run_RunnerLock);
    const IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr || data == nullptr || size == nullptr) return false;
    *data = buffer->data;
    *size = static_cast<uint32_t>(buffer->usedSize);
    return true;
}

int32_t BufferCopyIn(int32_t index, int32_t offset, const void* data, int32_t size)
{
    CriticalSectionLock lock(&Run_RunnerLock);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return -1;
    // The first flag is set for growing buffers and also for any buffer of size 0, the second only
    // for wrapping ones.
    return Buffer_CopyMemoryIn(buffer, static_cast<const uint8_t*>(data), size, 0, size, offset,
                               buffer->kind == BufferKind_Grow || buffer->size == 0,
                               buffer->kind == BufferKind_Wrap, false);
}

// Any thread: a bad request is refused without a script error.
int32_t BufferCreate(int32_t size, int32_t kind, int32_t alignment)
{
    // Size 0 is accepted, and so is any alignment from 1 to 1024; anything outside the ranges
    // answers -1 before the buffer table is touched.
    const bool usable = size >= 0 && size <= kBufferMaxSize && kind >= BufferKind_Fixed &&
                        kind <= BufferKind_VBuffer && alignment >= 1 && alignment <= 1024;
    return usable ? Buffer_Create(size, kind, alignment) : -1;
}

// PostEventWithBuffer expects exactly this address back, so an extension must keep it unchanged.
void* BufferGet(int32_t index) { return Buffer_Get(index); }

// Fields of a record the extension's native code holds, read as they lie (the record need not be
// aligned); a null record answers 0.
int32_t Int32At44(const void* record)
{
    int32_t value = 0;
    // The offset counts bytes, hence the cast to char: for a record at address 1000 the bytes 1044
    // to 1047 are read.
    if (record != nullptr) std::memcpy(&value, static_cast<const char*>(record) + 44, sizeof value);
    return value;
}

void* PointerAt24(const void* record)
{
    void* pointer = nullptr;
    if (record != nullptr) std::memcpy(&pointer, static_cast<const char*>(record) + 24, sizeof pointer);
    return pointer;
}

bool ResolveBundle(char* out, int32_t size, const char* name)
{
    // The size is tested before the cast, since a negative one would turn into a huge unsigned
    // length. The resolver answers 0 for success, which becomes true here.
    return size > 0 && File_ResolveBundlePath(out, static_cast<size_t>(size), name) == 0;
}

bool ResolveSave(char* out, int32_t size, const char* name)
{
    return size > 0 && File_ResolveSavePath(out, static_cast<size_t>(size), name) == 0;
}

// A directory only when no directory entry covers it yet, a file only when the list does not
// allow it yet.
template <FileWhitelist List, bool IsDirectory>
void AddWhitelistEntry(const char* path)
{
    const bool covered = IsDirectory ? FileWhitelist_HasDirectoryFor(List, path) : FileWhitelist_Allows(List, path);
    // Since a covered path is not added, an extension may ask for the same folder on each start of
    // its work without filling the list with repeats.
    if (!covered) FileWhitelist_Add(List, path, IsDirectory);
}

bool ReadListHasDirectoryFor(const char* path) { return FileWhitelist_HasDirectoryFor(FileWhitelist_Read, path); }

bool WriteListAllows(const char* path) { return FileWhitelist_Allows(FileWhitelist_Write, path); }

void AddToReadList(const char* path, bool isDirectory)
{
    // The flag is known only at run time while the helper takes it as a template argument, so both
    // forms are named here.
    if (isDirectory) AddWhitelistEntry<FileWhitelist_Read, true>(path);
    else AddWhitelistEntry<FileWhitelist_Read, false>(path);
}

const char* SavePrePend() { return GetSavePrePend().c_str(); }
void* ToPointer(const RValue* value) { return reinterpret_cast<void*>(RValueToPtr(value)); }
int32_t KindOf(const RValue* value) { return static_cast<int32_t>(RValueKind(value)); }
void Copy(RValue* destination, const RValue* source) { RValueAssign(destination, source); }

void Free(RValue* value)
{
    RValueFree(value);
    // The value is reset to undefined after the release, so that a second free or a later read by
    // the extension does not meet the old pointer.
    value->i64 = 0;
    value->flags = 0;
    value->kind = ValueKind_Undefined;
}

void SleepFor(int64_t microseconds) { SleepMicroseconds(microseconds, false); }
void* MutexCreate(const char* name) { return CriticalSectionCreate(name); }

void MutexDestroy(void* mutex)
{
    if (mutex != nullptr) CriticalSectionDelete(static_cast<CriticalSection*>(mutex));
}

void MutexLock(void* mutex) { CriticalSectionEnter(static_cast<CriticalSection*>(mutex)); }
void MutexUnlock(void* mutex) { CriticalSectionLeave(static_cast<CriticalSection*>(mutex)); }

RValue* StructArgument(RValue* args, int32_t i)
{
    RValue* argument = &args[i];
    // The object kind also covers things that are not structs, so the object's own kind is tested
    // too, after the null test that makes reading it possible. The result points at the argument
    // itself, not at a copy.
    if (RValueKind(argument) == ValueKind_Object && argument->object != nullptr &&
        argument->object->objectKind == ObjectKind_Struct)
        return argument;
    // The argument is numbered from 1 in the message. The error leaves as an exception that the
    // slot's guard catches, so the extension receives null.
    ScriptError("%s argument %d incorrect type (%s) expecting a struct (object)",
                CurrentBuiltinName != nullptr ? CurrentBuiltinName : "", i + 1, RValueKindName(argument));
    return nullptr;
}

void Extension_GetOptionValueByName(RValue* out, const char* extensionName, const char* optionName)
{
    Extension_GetOptionValue(Extension_FindByName(extensionName), optionName, out);
}

// The text is a block of the memory manager; the caller frees it through Code_Free. Number and
// bool options are rendered as text; an unknown option gives "".
const char* Extension_GetOptionString(const char* extensionName, const char* optionName)
{
    RValue value{};
    Extension_GetOptionValueByName(&value, extensionName, optionName);
    const uint32_t kind = RValueKind(&value);
    // The kind is sorted out first, so an undefined value becomes "" and is never passed to
    // ArgString.
    const bool rendered = kind == ValueKind_String || kind == ValueKind_Number || kind == ValueKind_Bool;
    // The text is duplicated before the value is freed, because it may belong to that value.
    char* text = MemoryManager_StrDup(rendered ? ArgString(&value, 0) : "");
    RValueFree(&value);
    return text;
}

double Extension_GetOptionReal(const char* extensionName, const char* optionName)
{
    RValue value{};
    Extension_GetOptionValueByName(&value, extensionName, optionName);
    // An unknown option reads as 0, the same as an option that is set to 0; a caller that must
    // tell them apart needs the form that fills an RValue.
    const double real = RValueKind(&value) == ValueKind_Undefined ? 0.0 : RValueToReal(&value);
    RValueFree(&value);
    return real;
}

void CreateRealArray(RValue* out, int32_t count, const double* reals)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    // A null source starts the loop at -1 and gives an empty array; with count 3 the elements are
    // stored at 2, 1 and 0, so the highest index comes first.
    for (int32_t i = reals != nullptr ? count - 1 : -1; i >= 0; --i) {
        RValue element{};
        element.real = reals[i];
        element.kind = ValueKind_Number;
        Array_SetValueDirect(array, &element, nullptr, i);
    }
    // The previous content of the result is overwritten without being released, so it must not own
    // anything when it is passed in.
    out->array = array;
    out->flags = 0;
    out->kind = ValueKind_Array;
}

// False when the destination cannot hold the whole encoding and its NUL.
bool Base64EncodeChecked(const void* source, size_t sourceLength, char* destination, size_t destinationSize)
{
    // The room is counted in whole groups of four with one kept back for the NUL: 3 source bytes
    // need one group, so 8 bytes pass (8 / 4 - 1 = 1) and 7 are refused (0). The test for less
    // than 4 comes first because the unsigned subtraction would wrap below zero.
    if (destinationSize < 4 || destinationSize / 4 - 1 < (sourceLength + 2) / 3) return false;
    return base64_encode(source, sourceLength, destination, destinationSize);
}

bool DirectoryExists(const char* path)
{
    std::error_code error;
    // With the error_code form a path that cannot be examined answers false and throws nothing.
    return path != nullptr && std::filesystem::is_directory(std::filesystem::path(path), error);
}

int32_t ArrayLength(const RValue* value)
{
    // The kind is tested before the array pointer is read, as the same storage holds other types.
    // -1 means no array, while an empty array answers its length 0.
    if (RValueKind(value) != ValueKind_Array || value->array == nullptr) return -1;
    return value->array->length;
}

int32_t FindScript(const char* name) { return name != nullptr ? Script_FindByName(name) : -1; }

// The second argument is kept for the slot's layout; the runner has one kind of GET.
void HttpGet(const char* url, int32_t, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* record)
{
    Http_Get(url, process, cleanup, record);
}

void HttpPost(const char* url, const char* body, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* record)
{
    Http_Post(url, body, process, cleanup, record);
}

// The header block's lines are checked as a script's are; a size below 0 sends the body as text.
void HttpRequest(const char* url, const char* method, const char* headers, const char* body,
                 AsyncProcessCallback process, AsyncRecordCallback cleanup, void* record, int32_t size)
{
    // A missing header block is treated as an empty one, so the extension may pass null.
    const std::vector<std::string> lines = HttpHeader_LinesFromText(headers != nullptr ? headers : "", "http_request");
    Http_Request(url, method, lines, reinterpret_cast<const uint8_t*>(body), size, process, cleanup, record);
}

// A completion without its request or load record builds no map and fires no event.
int32_t SpriteDownloadProcess(HTTP_REQ_CONTEXT* request, void* record, int32_t* map)
{
    if (request == nullptr || record == nullptr || map == nullptr) return 0;
    return Sprite_AsyncLoadDone(request, record, map);
}

void SpriteDownloadCleanup(HTTP_REQ_CONTEXT* request)
{
    if (request != nullptr) Sprite_AsyncLoadCleanup(request);
}

SpriteAsyncLoad* SpriteAddEntry(int32_t* index, int32_t originX, int32_t originY, int32_t frames, uint32_t flags)
{
    // The new index goes through a local, so the extension may pass null when it wants only the
    // load record; -1 stands if none is assigned.
    int32_t added = -1;
    SpriteAsyncLoad* load = Sprite_CreateForAsyncLoad(&added, originX, originY, frames, flags);
    if (index != nullptr) *index = added;
    return load;
}

bool HeaderExtensionFlag() { return (LoadedGameHeader.windowFlags & WindowFlag_Extension) != 0; }

// As ds_list_create: the handle is issued under "DsMutex".
int32_t CreateList()
{
    DsMutexLock lock;
    return DsList_Create();
}

// Extensions pass n triples {key text, number, value text or null}; the runner's own producers use
// the typed form, since C varargs cannot check that a number is passed as a double.
int32_t CreateDsMapFromTriples(int32_t count, ...)
{
    std::vector<DsMapEntry> entries;
    va_list arguments;
    va_start(arguments, count);
    // Each round takes three arguments, so a count of 2 reads six. The text place must be filled
    // even when it is null, or the following triples shift.
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(arguments, const char*);
        const double number = va_arg(arguments, double);
        const char* text = va_arg(arguments, const char*);
        entries.push_back({key, number, text});
    }
    va_end(arguments);
    return CreateDsMap(entries);
}

KWRunnerInterface Fill()
{
    // The table starts zeroed, so any slot not assigned below stays null.
    KWRunnerInterface t{};
    // Functions with a variable argument list go in without Guarded, which cannot pass such a list
    // on; ErrorPrintf and ReportScriptError do their own formatting first.
    t.DebugConsolePrintf = DebugConsolePrintf;
    t.ErrorConsolePrintf = ErrorPrintf;
    // The return and argument types of Guarded are deduced from the slot's pointer type, so the
    // wrapper has exactly the signature the table declares, and a function that does not fit it
    // fails to compile.
    t.ShowMessageUTF8 = Guarded<2, ShowMessageUTF8, MainThreadOnly>;
    t.ScriptError = ReportScriptError;
    // The memory slots are open to any thread, so a worker thread of an extension can allocate and
    // release its own blocks.
    t.Code_Alloc = Guarded<4, Code_Alloc, AnyThread>;
    t.Code_Realloc = Guarded<5, Code_Realloc, AnyThread>;
    t.Code_Free = Guarded<6, Code_Free, AnyThread>;
    t.VM_StrDup = Guarded<7, StrDup, AnyThread>;
    // From here on, slots that read or change script values are held to the main thread, where a
    // conversion error can be raised and caught by the guard.
    t.ArgBool = Guarded<8, ArgBool, MainThreadOnly>;
    t.ArgFloat = Guarded<9, ArgFloat, MainThreadOnly>;
    t.ArgReal = Guarded<10, ArgReal, MainThreadOnly>;
    t.ArgInt32 = Guarded<11, ArgInt32, MainThreadOnly>;
    t.ArgUInt32 = Guarded<12, ArgUInt32, MainThreadOnly>;
    t.ArgInt64 = Guarded<13, ArgInt64, MainThreadOnly>;
    t.ArgPointer = Guarded<14, ArgPointer, MainThreadOnly>;
    t.ArgNumberOrPointer = Guarded<15, ArgNumberOrPointer, MainThreadOnly>;
    t.ArgString = Guarded<16, ArgString, MainThreadOnly>;
    t.RValueToBool = Guarded<17, RValueToBool, MainThreadOnly>;
    t.RValueAsReal = Guarded<18, RValueToReal, MainThreadOnly>;
    t.RValueToPointer = Guarded<19, ToPointer, MainThreadOnly>;
    t.RValueToInt64 = Guarded<20, RValueToInt64, MainThreadOnly>;
    t.RValueToInt32 = Guarded<21, RValueToInt32, MainThreadOnly>;
    t.RValueHash = Guarded<22, RValueHash, MainThreadOnly>;
    t.Array_SetValue = Guarded<23, Array_SetValue, MainThreadOnly>;
    t.Array_GetValue = Guarded<24, Array_GetValue, MainThreadOnly>;
    t.RValue_Copy = Guarded<25, Copy, MainThreadOnly>;
    t.RValue_GetKind = Guarded<26, KindOf, MainThreadOnly>;
    t.RValue_Free = Guarded<27, Free, MainThreadOnly>;
    t.RValueSetString = Guarded<28, RValueSetString, MainThreadOnly>;
    t.CreateRealArray = Guarded<29, CreateRealArray, MainThreadOnly>;
    t.Script_FindByName = Guarded<30, FindScript, MainThreadOnly>;
    t.Function_Find = Guarded<32, Function_Find, MainThreadOnly>;
    t.Http_Get = Guarded<33, HttpGet, MainThreadOnly>;
    t.Http_Post = Guarded<34, HttpPost, MainThreadOnly>;
    t.Http_Request = Guarded<35, HttpRequest, MainThreadOnly>;
    t.SpriteDownload_Process = Guarded<36, SpriteDownloadProcess, MainThreadOnly>;
    t.SpriteDownload_Cleanup = Guarded<37, SpriteDownloadCleanup, MainThreadOnly>;
    t.Sprite_AddEntry = Guarded<38, SpriteAddEntry, MainThreadOnly>;
    // Clock, sleep and mutex slots go in bare, with neither a thread test nor an exception
    // barrier, and can be used from worker threads.
    t.MicrosecondClock = MicrosecondClock;
    t.SleepMicrosecondsImpl = SleepFor;
    t.Mutex_Create = MutexCreate;
    t.Mutex_Destroy = MutexDestroy;
    t.Mutex_Lock = MutexLock;
    t.Mutex_Unlock = MutexUnlock;
    // Events may be posted from any thread, which gives an extension's worker a way to report its
    // result.
    t.PostAsyncEvent = Guarded<45, PostEvent, AnyThread>;
    t.PostAsyncEventWithBuffer = Guarded<46, PostEventWithBuffer, AnyThread>;
    t.CreateDsMap = CreateDsMapFromTriples;
    // The map slots open to any thread use the Locked forms; replacing one by an unlocked form
    // would also mean restricting it to the main thread.
    t.DsMap_AddRealLocked = Guarded<48, DsMap_AddRealLocked, AnyThread>;
    t.DsMap_AddStringLocked = Guarded<49, DsMap_AddStringLocked, AnyThread>;
    t.DsMap_AddInt64Locked = Guarded<50, DsMap_AddInt64Locked, AnyThread>;
    t.Buffer_CopyOut = Guarded<51, BufferCopyOut, AnyThread>;
    t.Buffer_CopyIn = Guarded<52, BufferCopyIn, AnyThread>;
    t.Buffer_Create = Guarded<53, BufferCreate, AnyThread>;
    // The flag is static because the table keeps its address after this function has returned.
    static volatile int32_t unusedFlag = 0;
    t.unusedFlag = &unusedFlag;
    // The extension gets the address of the runner's own counter, not a copy, so it sees the
    // current number at each read.
    t.nextAsyncRequestId = &AsyncRequestNextId;
    t.DsList_Create = Guarded<56, CreateList, AnyThread>;
    t.DsMap_AddList = Guarded<57, DsMap_AddListLocked, AnyThread>;
    t.DsList_AddMap = Guarded<58, DsList_AddMapLocked, AnyThread>;
    t.DsMap_ClearIndex = Guarded<59, DsMap_ClearLocked, AnyThread>;
    t.DsList_ClearIndex = Guarded<60, DsList_ClearLocked, AnyThread>;
    t.File_ExistsInBundle = Guarded<61, File_ExistsInBundle, MainThreadOnly>;
    t.ResolveBundlePath = Guarded<62, ResolveBundle, MainThreadOnly>;
    t.File_ExistsInSaveArea = Guarded<63, File_ExistsInSaveArea, MainThreadOnly>;
    t.ResolveSavePath = Guarded<64, ResolveSave, MainThreadOnly>;
    t.Base64EncodeChecked = Guarded<65, Base64EncodeChecked, AnyThread>;
    // This is not one of the Locked forms, and unlike the list slots above it is held to the main
    // thread.
    t.DsList_AddInt64 = Guarded<66, DsList_AddInt64, MainThreadOnly>;
    // In the slot names list 1 is the read list and list 2 the write list; the second template
    // argument chooses between directory and file.
    t.Whitelist1_AddDirectory = Guarded<67, AddWhitelistEntry<FileWhitelist_Read, true>, MainThreadOnly>;
    t.Whitelist1_AddFile = Guarded<68, AddWhitelistEntry<FileWhitelist_Read, false>, MainThreadOnly>;
    t.Whitelist2_AddDirectory = Guarded<69, AddWhitelistEntry<FileWhitelist_Write, true>, MainThreadOnly>;
    t.Whitelist2_AddFile = Guarded<70, AddWhitelistEntry<FileWhitelist_Write, false>, MainThreadOnly>;
    t.RValueKindName = Guarded<71, RValueKindName, MainThreadOnly>;
    t.DsMap_AddBoolLocked = Guarded<72, DsMap_AddBoolLocked, AnyThread>;
    // Unlike the other map slots this one is refused off the main thread, although it is a Locked
    // form.
    t.DsMap_AddValueLocked = Guarded<73, DsMap_AddValueLocked, MainThreadOnly>;
    t.DsMap_DestroyLocked = Guarded<74, DsMap_DestroyLocked, AnyThread>;
    t.Struct_Create = Guarded<75, Struct_Create, MainThreadOnly>;
    t.Struct_AddBool = Guarded<76, Struct_AddBool, MainThreadOnly>;
    t.Struct_AddReal = Guarded<77, Struct_AddReal, MainThreadOnly>;
    t.Struct_AddInt32 = Guarded<78, Struct_AddInt32, MainThreadOnly>;
    t.Struct_AddValue = Guarded<79, Struct_AddValue, MainThreadOnly>;
    t.Struct_AddText = Guarded<80, Struct_AddText, MainThreadOnly>;
    // The two queries are not a pair: the read list is asked for a covering directory, the write
    // list whether it allows the path.
    t.Whitelist1_HasDirectoryFor = Guarded<81, ReadListHasDirectoryFor, MainThreadOnly>;
    t.Whitelist2_Allows = Guarded<82, WriteListAllows, MainThreadOnly>;
    t.Whitelist1_Add = Guarded<83, AddToReadList, MainThreadOnly>;
    t.DirectoryExists = Guarded<84, DirectoryExists, AnyThread>;
    t.Buffer_Get = Guarded<85, BufferGet, AnyThread>;
    // The two record readers touch only the memory they are given and no runner state, so they
    // need no guard.
    t.GetInt32At44 = Int32At44;
    t.GetPointerAt24 = PointerAt24;
    t.GetSavePrePend = Guarded<88, SavePrePend, MainThreadOnly>;
    // The same function fills a second slot; its own number makes a separate wrapper, so the
    // thread error names the slot that was really used.
    t.Struct_AddInt32Again = Guarded<89, Struct_AddInt32, MainThreadOnly>;
    t.Struct_AddInt64 = Guarded<90, Struct_AddInt64, MainThreadOnly>;
    t.Struct_FindMember = Guarded<91, Struct_FindMember, MainThreadOnly>;
    t.Struct_GetMemberNames = Guarded<92, Struct_GetMemberNames, MainThreadOnly>;
    t.ArgStruct = Guarded<93, StructArgument, MainThreadOnly>;
    t.ExtensionOption_Get = Guarded<94, Extension_GetOptionValueByName, MainThreadOnly>;
    t.ExtensionOption_GetText = Guarded<95, Extension_GetOptionString, MainThreadOnly>;
    t.ExtensionOption_GetReal = Guarded<96, Extension_GetOptionReal, MainThreadOnly>;
    t.GetHeaderFlag16 = Guarded<97, HeaderExtensionFlag, MainThreadOnly>;
    t.Array_Length = Guarded<98, ArrayLength, MainThreadOnly>;
    return t;
}

}  // namespace

const KWRunnerInterface* RunnerInterface_Get()
{
    // The table is filled at the first request, once even if threads ask together, and its address
    // stays the same until the program ends, so extensions may keep it.
    static const KWRunnerInterface table = Fill();
    return &table;
}

void RunnerInterface_RegisterCallbacks(void* function)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    using Register = void (*)(void* postAsyncEvent, void* createDsMap, void* addReal, void* addText);
    // The order of these four pointers is the contract with the extension. They travel as void
    // pointers, so the compiler would not notice a swap. The map creator handed over is the one
    // with a variable argument list, which reads triples.
    reinterpret_cast<Register>(function)(reinterpret_cast<void*>(table->PostAsyncEvent),
                                         reinterpret_cast<void*>(table->CreateDsMap),
                                         reinterpret_cast<void*>(table->DsMap_AddRealLocked),
                                         reinterpret_cast<void*>(table->DsMap_AddStringLocked));
}
