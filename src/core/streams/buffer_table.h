// The buffer table: scripts and native code name buffers by an index into it. A free slot is
// null; a slot is taken and filled in one step, and freed slots are reused lowest first. Every table access holds "Buffer_Alloc", so producers on other threads may create
// buffers while the main thread looks them up; the buffers themselves are used on one thread at a
// time (the main thread, or a producer before it posts the buffer).
#pragma once

#include "core/streams/buffer.h"
#include "platform/system/critical_section.h"

#include <cstdint>

extern constinit CriticalSection BufferAllocLock;

// Reports "Unknown buffer type, ..." and gives -1 for an unknown kind; the size is clamped to
// 0..kBufferMaxSize (callers with script values check it first).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Kind 3 copies the bytes into a new fast buffer; other kinds use the memory itself. The used size
// is the size. On failure (-1) the caller keeps the memory.
int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Stores a buffer made elsewhere in the lowest free slot; -1 when the table cannot grow.
int32_t Buffer_Add(IBuffer* buffer);
IBuffer* Buffer_Get(int32_t index);
// The index holding the buffer, or -1.
int32_t Buffer_IndexOf(const IBuffer* buffer);
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
// IBuffer::Write and IBuffer::WriteElements by index; "Illegal Buffer Index %d" and -1 otherwise.
int32_t Buffer_CallByIndex(int32_t index, int32_t type, const RValue* value);
int32_t Buffer_WriteElementsByIndex(int32_t index, const void* source, int32_t count);
// Slots holding a buffer; the highest such index is -1 when there is none.
int32_t Buffer_CountInUse(int32_t* highestIndex, int32_t* capacity);
