/*
 * Records the published input state frame by frame into a growing buffer, saves it compressed, and
 * feeds such a recording back into PublishedInput. The data is a header followed by frames of
 * equal size, whose layout depends only on the content flags in the header. Recording goes from
 * InputReplay_StartRecording through InputReplay_RecordFrame to InputReplay_Save; playback goes
 * from a load through InputReplay_StartPlayback to InputReplay_PlayFrame. Both work on the single
 * Replay object, and starting one while the other runs is refused.
 */
#include "shell/input/input_replay.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/random.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_conversion.h"
#include "io/async/async_requests.h"
#include "io/sandbox/sandbox_files.h"
#include "shell/input/input_state.h"
#include "stdlib/containers/ds_map_producers.h"

#include <string>

namespace {

constexpr int32_t kReplaySystemEvent = 75;
constexpr int32_t kRecordBufferBytes = 1024;
// Two coordinates and two button numbers, three flags for each button, two wheel flags: 4 + 15 + 2
// = 21 words with five buttons.
constexpr int32_t kWordsPerDevice = 4 + 3 * kMouseButtonCount + 2;
// Two key numbers, three flags for each key, three any-key flags: 2 + 768 + 3 = 773 words with 256
// keys.
constexpr int32_t kKeyboardWords = 2 + 3 * kKeyCount + 3;
constexpr uint32_t kGeneratorWords = 16;

struct InputReplay {
    std::string infoText;
    bool hasInfo = false;
    int32_t reserved = 0;
    // Buffer ids start at 0, so -1 stands for no buffer.
    int32_t recordBuffer = -1;
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    // Where the frame count sits in the record buffer, so that saving can fill it in.
    int32_t countPosition = 0;
    int32_t dataSize = 0;
    // Fixes the layout of a frame. Frames carry no description of their own, so the flags must be
    // the same for every frame of a recording.
    int32_t contentFlags = 0;
    int32_t frameCursor = 0;
    bool playing = false;
    bool recording = false;
};

InputReplay Replay;

// The pointer flag outranks the mouse flag, because the full set of devices already includes
// device 0, the one the mouse flag selects.
int DeviceCount(int32_t flags)
{
    if (flags & ReplayContent_Pointers) return kPointerDeviceCount;
    return (flags & ReplayContent_Mouse) ? 1 : 0;
}

// Must agree with what ForEachFrameValue visits, since playback relies on it to know that a whole
// frame is left. Every value takes 4 bytes, flags too: the mouse alone gives 4 * 21 = 84, mouse
// and keyboard 4 * (21 + 773) = 3176.
int32_t FrameBytes(int32_t flags)
{
    return 4 * (DeviceCount(flags) * kWordsPerDevice + ((flags & ReplayContent_Keyboard) ? kKeyboardWords : 0));
}

void PutReplayNumber(IBuffer* buffer, int32_t type, double value)
{
    const RValue number = RValue_Real(value);
    buffer->Write(type, &number);
}

// Only whole frames are read, so every read here lies inside the data.
int32_t TakeReplayed(IBuffer* buffer)
{
    RValue value{};
    buffer->Read(BufferType_S32, &value);
    return int32_t(RValueToReal(&value));
}

// Used for the header, whose length is not known to be sufficient beforehand. Going through
// int64_t keeps the bit pattern of signed and unsigned words alike: -1 and 4294967295 both end as
// 0xFFFFFFFF, whereas converting a negative double straight to uint32_t is undefined.
bool TakeChecked(IBuffer* buffer, int32_t type, uint32_t* word)
{
    RValue value{};
    if (buffer->Read(type, &value) != 0) return false;
    *word = uint32_t(int64_t(RValueToReal(&value)));
    return true;
}

// One walk serves both directions: the values are passed as lvalues of PublishedInput, which
// FrameWriter copies and FrameReader overwrites. The order of the visits is the file layout, so
// changing it makes existing recordings read wrongly.
template <typename Visit>
void ForEachFrameValue(int32_t flags, Visit visit)
{
    InputState& state = PublishedInput;
    for (int d = 0; d < DeviceCount(flags); ++d) {
        visit.Number(state.pointerX[d]);
        visit.Number(state.pointerY[d]);
        visit.Number(state.lastButton[d]);
        visit.Number(state.currentButton[d]);
        for (int b = 0; b < kMouseButtonCount; ++b) {
            // The button arrays are flat, one run of buttons per device: device 2, button 3 is
            // slot 13.
            const int slot = d * kMouseButtonCount + b;
            visit.Byte(state.buttonDown[slot]);
            visit.Byte(state.buttonReleased[slot]);
            visit.Byte(state.buttonPressed[slot]);
        }
        visit.Byte(state.wheelUp[d]);
        visit.Byte(state.wheelDown[d]);
    }
    if (!(flags & ReplayContent_Keyboard)) return;
    visit.Number(state.lastKey);
    visit.Number(state.key);
    for (int k = 0; k < kKeyCount; ++k) {
        visit.Byte(state.keyDown[k]);
        visit.Byte(state.keyReleased[k]);
        visit.Byte(state.keyPressed[k]);
    }
    visit.Byte(state.anyKeyPressed);
    visit.Byte(state.anyKeyReleased);
    visit.Byte(state.anyKeyDown);
}

struct FrameWriter {
    IBuffer* buffer;
    void Number(int32_t value) const { PutReplayNumber(buffer, BufferType_S32, value); }
    void Byte(uint8_t value) const { PutReplayNumber(buffer, BufferType_S32, value); }
};

struct FrameReader {
    IBuffer* buffer;
    void Number(int32_t& value) const { value = TakeReplayed(buffer); }
    // Any nonzero word becomes 1, so the published flags stay 0 or 1 whatever the data holds.
    void Byte(uint8_t& value) const { value = TakeReplayed(buffer) != 0 ? 1 : 0; }
};

void EndPlayback()
{
    DebugConsolePrintf("Ending playback as we have reached the end of the buffer %d\n", Replay.dataSize);
    Replay.playing = false;
    const DsMapEntry entries[] = {{"type", 0, "ReplayPlaybackStopped"}};
    PostAsyncEvent(CreateDsMap(entries), kReplaySystemEvent);
}

// The header after the marker: the generator, the reserved word, the frame count, the flags and
// the info text, all inside the data; the generator is restored only once all of it was read.
bool ReadHeader(IBuffer* buffer)
{
    RandomSnapshot generator{};
    uint32_t reserved = 0, frames = 0, flags = 0;
    bool whole = TakeChecked(buffer, BufferType_U32, &generator.seed) && TakeChecked(buffer, BufferType_U32, &generator.index);
    for (uint32_t w = 0; whole && w < kGeneratorWords; ++w) whole = TakeChecked(buffer, BufferType_U32, &generator.state[w]);
    whole = whole && TakeChecked(buffer, BufferType_S32, &reserved) && TakeChecked(buffer, BufferType_S32, &frames) &&
            TakeChecked(buffer, BufferType_S32, &flags);
    char* info = whole ? buffer->ReadString() : nullptr;
    // The index must lie within the 16 state words, so a larger one is refused like a header that
    // is cut short.
    if (info == nullptr || generator.index >= kGeneratorWords) {
        MemoryManager_Free(info);
        return false;
    }
    Random_RestoreState(&generator);
    Replay.frameCount = int32_t(frames);
    Replay.contentFlags = int32_t(flags);
    Replay.infoText = info;
    Replay.hasInfo = true;
    MemoryManager_Free(info);
    return true;
}

bool Refuse(const char* message)
{
    DebugConsolePrintf("%s", message);
    return false;
}

// Takes the id by reference and sets it to -1, so that a second call does nothing and the slot
// counts as empty again.
void FreeBuffer(int32_t& id)
{
    if (id >= 0) Buffer_Free(id);
    id = -1;
}

}  // namespace

void InputReplay_StartRecording(int32_t flags)
{
    if (Replay.playing) return DebugConsolePrintf("Input already playing back, can't record\n");
    if (Replay.recording) return DebugConsolePrintf("Input already recording, can't record\n");
    // A stopped recording keeps its buffer until InputReplay_Save gets past compression or
    // InputReplay_Reset runs; until then a new one would lose it.
    if (Replay.recordBuffer >= 0) return DebugConsolePrintf("Record buffer already set, can't record\n");
    Replay.recordBuffer = Buffer_Create(kRecordBufferBytes, BufferKind_Grow, 1);
    IBuffer* buffer = Buffer_Get(Replay.recordBuffer);
    if (buffer == nullptr) return;
    Replay.recording = true;
    Replay.contentFlags = flags;
    RandomSnapshot generator{};
    Random_SaveState(&generator);
    PutReplayNumber(buffer, BufferType_S32, kReplayMarker);
    PutReplayNumber(buffer, BufferType_U32, generator.seed);
    PutReplayNumber(buffer, BufferType_U32, generator.index);
    for (uint32_t word : generator.state) PutReplayNumber(buffer, BufferType_U32, word);
    PutReplayNumber(buffer, BufferType_S32, Replay.reserved);
    // The count is unknown until the end, so its offset is kept and a zero written for now.
    // Marker, seed, index, 16 state words and the reserved word come before it: 4 + 4 + 4 + 64 + 4
    // = 80.
    Replay.countPosition = buffer->cursor;
    PutReplayNumber(buffer, BufferType_S32, 0);
    PutReplayNumber(buffer, BufferType_S32, flags);
    buffer->WriteString(Replay.hasInfo ? Replay.infoText.c_str() : nullptr);
    Replay.frameCursor = 0;
}

void InputReplay_RecordFrame()
{
    if (!Replay.recording) return DebugConsolePrintf("Not recording, can't record frame\n");
    IBuffer* buffer = Buffer_Get(Replay.recordBuffer);
    if (buffer == nullptr) return DebugConsolePrintf("Unable to find RecordBuffer, can't record frame\n");
    ++Replay.frameCount;
    ++Replay.frameCursor;
    ForEachFrameValue(Replay.contentFlags, FrameWriter{buffer});
}

void InputReplay_Save(const char* fileName)
{
    Replay.recording = false;
    IBuffer* buffer = Buffer_Get(Replay.recordBuffer);
    if (buffer == nullptr) return DebugConsolePrintf("Unable to find RecordBuffer, can't save recording\n");
    const int32_t end = buffer->cursor;
    buffer->Seek(0, Replay.countPosition);
    PutReplayNumber(buffer, BufferType_S32, Replay.frameCount);
    // Puts the cursor back behind the last frame. If compression fails the buffer is kept, and
    // another save takes the data's end from this cursor.
    buffer->Seek(0, end);
    int32_t compressedSize = 0;
    uint8_t* compressed = buffer->Compress(0, end, &compressedSize);
    if (compressed == nullptr || compressedSize <= 0) {
        MemoryManager_Free(compressed);
        return DebugConsolePrintf("Unable to Compress buffer\n");
    }
    File_WriteSaveFile(fileName, compressed, compressedSize);
    MemoryManager_Free(compressed);
    FreeBuffer(Replay.recordBuffer);
}

void InputReplay_Load(const char* fileName)
{
    uint64_t size = 0;
    // The bundle comes first, so a bundled file hides one of the same name in the save area.
    uint8_t* bytes = File_ReadBundleFile(fileName, &size);
    if (bytes == nullptr) bytes = File_ReadSaveFile(fileName, &size);
    if (bytes == nullptr) return DebugConsolePrintf("Unable to load file unable to playback input %s\n", fileName);
    InputReplay_LoadBytes(bytes, int64_t(size));
    MemoryManager_Free(bytes);
}

bool InputReplay_LoadBytes(const uint8_t* bytes, int64_t size)
{
    // Checked while the size is still 64 bits wide, before the casts to int32_t below.
    if (size <= 0 || size > kBufferMaxSize) return Refuse("Unable to Decompress replay buffer\n");
    Buffer_Standard packed(int32_t(size), BufferKind_Fixed, 1);
    packed.WriteBytes(bytes, 1, int32_t(size));
    int32_t dataSize = 0;
    uint8_t* data = packed.Decompress(&dataSize);
    if (data == nullptr) return Refuse("Unable to Decompress replay buffer\n");
    // The data is freed here only when no buffer took it over.
    const int32_t play = Buffer_CreateFromMemory(data, dataSize, true, BufferKind_Fixed, 1);
    if (play < 0) {
        MemoryManager_Free(data);
        return false;
    }
    // The previous replay is dropped only now, so bytes that cannot be decompressed leave it
    // loaded.
    FreeBuffer(Replay.playBuffer);
    Replay.playBuffer = play;
    Replay.dataSize = dataSize;
    IBuffer* buffer = Buffer_Get(play);
    uint32_t marker = 0;
    if (!TakeChecked(buffer, BufferType_S32, &marker) || int32_t(marker) != kReplayMarker) {
        DebugConsolePrintf("Version mismatch in input playback %d to %d \n", int32_t(marker), kReplayMarker);
        return false;
    }
    // Success also puts the random generator back to its recorded state. That happens at load and
    // not when playback starts, so random numbers drawn in between move it on.
    if (!ReadHeader(buffer)) {
        FreeBuffer(Replay.playBuffer);
        return Refuse("Input playback header is cut short\n");
    }
    Replay.frameCursor = 0;
    DebugConsolePrintf("Found input playback of %d frames \n", Replay.frameCount);
    return true;
}

// Only raises the flag and does not rewind. After a replay has run to its end, it has to be loaded
// again to play from the first frame.
void InputReplay_StartPlayback()
{
    if (Replay.playing) return DebugConsolePrintf("Input already playing back\n");
    if (Replay.recording) return DebugConsolePrintf("Input already recording, can't playback\n");
    Replay.playing = true;
}

bool InputReplay_Recording() { return Replay.recording; }
bool InputReplay_Playing() { return Replay.playing; }

void InputReplay_PlayFrame()
{
    if (Replay.recording) return DebugConsolePrintf("Recording, can't playback frame\n");
    IBuffer* buffer = Buffer_Get(Replay.playBuffer);
    if (buffer == nullptr) return DebugConsolePrintf("Unable to find PlayBuffer, can't playback frame\n");
    // An empty frame never ends the data by itself, so a replay without content ends at once.
    const int32_t frameBytes = FrameBytes(Replay.contentFlags);
    // The end is found from the bytes left, not from the frame count in the header. With 84-byte
    // frames and 200 bytes left, two frames play; the third call finds 32 bytes, leaves the
    // published input as the last frame set it and ends playback.
    if (frameBytes == 0 || int64_t(Replay.dataSize) - buffer->cursor < frameBytes) return EndPlayback();
    ++Replay.frameCursor;
    ForEachFrameValue(Replay.contentFlags, FrameReader{buffer});
}

// The buffers are freed first, because the assignment overwrites their ids.
void InputReplay_Reset()
{
    FreeBuffer(Replay.recordBuffer);
    FreeBuffer(Replay.playBuffer);
    Replay = InputReplay{};
}
