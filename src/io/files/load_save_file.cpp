/*
 * Gives C-style file calls over a whole file held in memory. LoadSave_fopen fills a buffer from
 * disk or starts an empty one, the calls in between work at the buffer's cursor, and
 * LoadSave_fclose writes the used bytes back when the stream was opened for writing, then frees
 * everything. Apart from LoadSave_fopen and LoadSave_fclose, the calls expect a stream that is not
 * null.
 */
#include "io/files/load_save_file.h"

#include "core/memory/memory_manager.h"
#include "core/text/number_parse.h"
#include "io/buffers/buffer_files.h"
#include "io/sandbox/sandbox_files.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Longest number text ReadReal looks at.
constexpr int64_t kNumberWindow = 64;

bool HasLetter(const char* mode, char letter) { return std::strchr(mode, letter) != nullptr; }

bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The whole file in a grow buffer of exactly its size, all of it counted as used; null when it is
// found nowhere.
IBuffer* ReadWhole(const char* name)
{
    uint64_t size = 0;
    uint8_t* bytes = File_ReadBundleFile(name, &size);
    if (bytes == nullptr) bytes = File_ReadSaveFile(name, &size);
    if (bytes == nullptr) return nullptr;
    auto* buffer = new Buffer_Standard(static_cast<int32_t>(size), BufferKind_Grow, 1);
    if (size > 0) std::memcpy(buffer->data, bytes, size);
    // LoadSave_fclose passes usedSize as the length to save, so a file opened with "a" and left
    // untouched keeps its full length.
    buffer->usedSize = buffer->size;
    MemoryManager_Free(bytes);
    return buffer;
}

}  // namespace

LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    const bool text = HasLetter(mode, 't');
    const bool append = HasLetter(mode, 'a');
    const bool writes = HasLetter(mode, 'w') || append || HasLetter(mode, '+');
    IBuffer* buffer = HasLetter(mode, 'r') || append ? ReadWhole(name) : nullptr;
    if (buffer != nullptr && text && buffer->size > 2 && std::memcmp(buffer->data, "\xEF\xBB\xBF", 3) == 0)
        buffer->cursor = 3;
    if (buffer != nullptr && append) buffer->Seek(2, 0);
    // Plain "r" fails on a file found nowhere, while "r+" and "a" go on with an empty buffer.
    if (buffer == nullptr && !writes) return nullptr;
    if (buffer == nullptr) buffer = new Buffer_Standard(0, BufferKind_Grow, 1);
    return new LoadSaveFile{buffer, text, writes ? MemoryManager_StrDup(name) : nullptr, writes};
}

void LoadSave_fclose(LoadSaveFile* stream)
{
    if (stream == nullptr) return;
    if (stream->writeBack && stream->fileName != nullptr)
        Buffer_SaveToFile(stream->buffer, stream->fileName, 0, stream->buffer->usedSize);
    MemoryManager_Free(stream->fileName);
    delete stream->buffer;
    delete stream;
}

int32_t LoadSave_fread(void* destination, int32_t elementSize, int32_t count, LoadSaveFile* stream)
{
    return stream->buffer->ReadBytes(destination, elementSize, count);
}

int32_t LoadSave_fwrite(const void* source, int32_t elementSize, int32_t count, LoadSaveFile* stream)
{
    return stream->buffer->WriteBytes(source, elementSize, count);
}

int32_t LoadSave_fgetc(LoadSaveFile* stream)
{
    IBuffer* buffer = stream->buffer;
    if (buffer->cursor >= buffer->size) {
        // The cursor steps one past the end and stays there on further calls: at size 10 it goes
        // from 10 to 11. At INT32_MAX there is no room for the step, so it is left out.
        buffer->cursor = std::max(buffer->cursor, buffer->size + (buffer->size < INT32_MAX ? 1 : 0));
        return kLoadSaveEof;
    }
    return buffer->data[buffer->cursor++];
}

int32_t LoadSave_fputs(LoadSaveFile* stream, const char* text)
{
    if (text == nullptr || text[0] == 0) return 0;
    std::string converted;
    for (const char* at = text; *at != 0; ++at) {
        // The look-back stays within this text: "a\nb\r\n" becomes "a\r\nb\r\n", 6 bytes, while a
        // '\n' in first place gets a '\r' whatever was written before.
        if (*at == '\n' && (at == text || at[-1] != '\r')) converted += '\r';
        converted += *at;
    }
    if (converted.size() > size_t{INT32_MAX}) return 0;
    return stream->buffer->WriteBytes(converted.data(), 1, static_cast<int32_t>(converted.size()));
}

// A written stream has no 0 byte after its end, so the number is parsed from a bounded copy.
int32_t LoadSave_ReadReal(LoadSaveFile* stream, double* value)
{
    IBuffer* buffer = stream->buffer;
    while (buffer->cursor >= 0 && buffer->cursor < buffer->size && IsSpace(buffer->data[buffer->cursor]))
        ++buffer->cursor;
    char window[kNumberWindow + 1] = {};
    // A cursor past the end, such as 11 in a buffer of 10, gives -1 and is clamped to 0. The
    // window has one byte more than can be copied, so a 0 always ends it.
    const int64_t left = std::clamp<int64_t>(int64_t{buffer->size} - buffer->cursor, 0, kNumberWindow);
    if (left > 0) std::memcpy(window, buffer->data + buffer->cursor, static_cast<size_t>(left));
    double number = 0;
    const auto consumed = static_cast<int32_t>(ParseDouble(window, &number) - window);
    *value = number;
    // The white space skipped above has moved the cursor too, but is not part of the returned
    // count.
    buffer->cursor += consumed;
    return consumed;
}

int32_t LoadSave_fseek(LoadSaveFile* stream, int32_t offset, int32_t origin)
{
    if (origin < 0 || origin > 2) return stream->buffer->cursor;
    return stream->buffer->Seek(origin, offset);
}

int32_t LoadSave_ftell(const LoadSaveFile* stream) { return stream->buffer->cursor; }

// True as soon as the cursor reaches the end, without a failed read first, unlike C's feof.
bool LoadSave_feof(const LoadSaveFile* stream) { return stream->buffer->cursor >= stream->buffer->size; }

bool LoadSave_AtLineEnd(const LoadSaveFile* stream)
{
    const IBuffer* buffer = stream->buffer;
    // The end counts as a line end, which is what stops LoadSave_ReadToLineEnd there.
    if (buffer->cursor < 0 || buffer->cursor >= buffer->size) return true;
    const uint8_t c = buffer->data[buffer->cursor];
    return c == '\r' || c == '\n';
}

std::string LoadSave_ReadLine(LoadSaveFile* stream)
{
    std::string text;
    while (!LoadSave_feof(stream)) {
        const char c = static_cast<char>(LoadSave_fgetc(stream));
        text += c;
        if (c == '\n') break;
    }
    return text;
}

// Called again at a line end it gives empty text; another call, such as LoadSave_ReadLine, must
// read the line end first.
std::string LoadSave_ReadToLineEnd(LoadSaveFile* stream)
{
    std::string text;
    while (!LoadSave_AtLineEnd(stream)) text += static_cast<char>(LoadSave_fgetc(stream));
    return text;
}
