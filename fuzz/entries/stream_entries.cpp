#include "fuzz/entries/reader_entries.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/random.h"
#include "core/streams/buffer.h"
#include "core/streams/memory_stream.h"
#include "core/streams/value_stream.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "shell/input/input_recording.h"
#include "shell/input/input_replay.h"
#include "shell/input/input_state.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_csv.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"
#include "stdlib/containers/ds_teardown.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

void FuzzRead_InputRecording(std::span<const uint8_t> bytes)
{
    std::FILE* file = tmpfile();
    if (file == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    InputState state{};
    while (InputFrame_Read(file, state) == InputFrameRead::Frame) {}
    std::fclose(file);
}

// The reads a saved-state loader makes, in the order the bytes ask for them, then the zlib block.
void FuzzRead_MemoryStream(std::span<const uint8_t> bytes)
{
    CStream stream(int64_t(bytes.size()));
    stream.WriteBytes(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    while (stream.position < stream.size) {
        uint8_t op = 0;
        stream.ReadBytes(&op, 1);
        if (op % 4 == 0) stream.ReadInt32();
        if (op % 4 == 1) stream.ReadReal();
        if (op % 4 == 2) {
            char* text = nullptr;
            stream.ReadString(&text);
            MemoryManager_Free(text);
        }
        if (op % 4 == 3) {
            delete ZDecompressStream(&stream, int64_t{1} << 20);
            break;
        }
    }
}

void FuzzRead_ValueStream(std::span<const uint8_t> bytes)
{
    Buffer_Standard buffer(0, BufferKind_Grow, 1);
    buffer.WriteBytes(bytes.data(), int32_t(bytes.size()), 1);
    buffer.Seek(0, 0);
    RValue value{};
    RValue_ReadFromBuffer(&value, &buffer);
    RValueFree(&value);
    // Arrays read go only when the collector runs; without a collection the heap grows with
    // every input until the memory limit stops the run.
    FuzzHost_CollectAll();
}

namespace {

// What was read is used as a game uses it: a map walked both ways (a walk that hands out more
// entries than the map holds aborts) and written back; a grid's whole int32 range searched, its
// statistics taken and written back, whatever its sides.
void UseMap(const CDS_Map& map)
{
    for (const bool forward : {true, false}) {
        int32_t steps = 0;
        for (DsMapPair* pair = forward ? map.FindFirst() : map.FindLast(); pair != nullptr && steps <= map.Size(); ++steps)
            pair = forward ? map.FindNext(&pair->key) : map.FindPrevious(&pair->key);
        if (steps > map.Size()) std::abort();
    }
    MemoryManager_Free(map.Write());
}

void UseGrid(CDS_Grid& grid)
{
    RValue best = RValue_Real(0);
    grid.GetMax(&best, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    RValueFree(&best);
    grid.GetMean(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    grid.GetDiskMean(0, 0, 1e300);
    int32_t x, y;
    const RValue one = RValue_Real(1);
    grid.ValueFind(INT32_MIN, 0, INT32_MAX, INT32_MAX, &one, &x, &y);
    MemoryManager_Free(grid.Write());
}

}  // namespace

void FuzzRead_DsText(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return;
    const bool legacy = (bytes[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(bytes.data() + 1), bytes.size() - 1);
    switch (bytes[0] % 6) {
    case 0: CDS_List().Read(text.c_str(), legacy); break;
    case 1: {
        CDS_Map map;
        if (map.Read(text.c_str())) UseMap(map);
        break;
    }
    case 2: {
        CDS_Grid grid(1, 1);
        if (grid.Read(text.c_str(), legacy)) UseGrid(grid);
        break;
    }
    case 3: CDS_Priority().Read(text.c_str(), legacy); break;
    case 4: CDS_Queue().Read(text.c_str(), legacy); break;
    default: CDS_Stack().Read(text.c_str(), legacy); break;
    }
    Ds_DestroyAll();
    // Arrays read into the structures go only when the collector runs.
    FuzzHost_CollectAll();
}

void FuzzRead_CsvGrid(std::span<const uint8_t> bytes)
{
    Csv_GridFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Ds_DestroyAll();
}

void FuzzRead_InputReplay(std::span<const uint8_t> bytes)
{
    RandomSnapshot generator{};
    Random_SaveState(&generator);
    const InputState published = PublishedInput;
    if (InputReplay_LoadBytes(bytes.data(), int64_t(bytes.size()))) {
        InputReplay_StartPlayback();
        while (InputReplay_Playing()) InputReplay_PlayFrame();
    }
    InputReplay_Reset();
    AsyncEvents_Clear();
    Ds_DestroyAll();
    Random_RestoreState(&generator);
    PublishedInput = published;
}
