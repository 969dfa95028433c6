// The compact coefficient store of JPEGs of several scans (see jpeg_coefficients.h). A stored row
// is, block by block, a count of the block's nonzero coefficients and each one's index and value,
// or, for a block with more than kMostSparse of them, a marker and the whole block; a row of zero
// blocks is stored as nothing. The window holds rows windowStart .. windowStart + windowRows - 1,
// whole; a row leaves it stored again if libjpeg may have written it.
#include "gfx/textures/jpeg_coefficients.h"

#include "core/memory/memory_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <jerror.h>

struct CompactBlockArray {
    JDIMENSION rows, blocksPerRow, span;  // span: the rows the window holds, libjpeg's most at once
    uint8_t** stored;                     // per row: its compact bytes, or null for zero blocks
    JBLOCKROW* window;                    // window[i] holds row windowStart + i
    bool* dirty;                          // per window slot: libjpeg may have written the row
    JBLOCKROW* moved;                     // scratch for moving the window: span entries
    bool* movedDirty;
    JBLOCKROW* freeRows;                  // scratch: row buffers no row holds
    JBLOCKROW buffers;                    // span rows of blocks
    uint8_t* packed;                      // scratch: one row packed, at its largest
    JDIMENSION windowStart, windowRows;
    CompactBlockArray* next;
};

namespace {

constexpr uint8_t kWholeBlock = 0xFF;
// An index and a value take three bytes, so a block of more stores smaller whole.
constexpr int kMostSparse = 42;
constexpr size_t kBlockBytes = sizeof(JBLOCK);

[[noreturn]] void OutOfMemory(j_common_ptr info)
{
    ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    __builtin_unreachable();
}

void* Take(j_common_ptr info, uint64_t bytes, bool clear = true)
{
    void* block = MM_Alloc(bytes, clear);
    if (block == nullptr) OutOfMemory(info);
    return block;
}

// The row's blocks packed into the array's scratch; the packed length.
size_t Pack(const CompactBlockArray& a, const JBLOCKROW row, bool* anyNonzero)
{
    uint8_t* out = a.packed;
    *anyNonzero = false;
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) {
        const JCOEF* block = row[b];
        int nonzero = 0;
        for (int k = 0; k < DCTSIZE2; ++k) nonzero += block[k] != 0;
        *anyNonzero |= nonzero != 0;
        if (nonzero > kMostSparse) {
            *out++ = kWholeBlock;
            std::memcpy(out, block, kBlockBytes);
            out += kBlockBytes;
            continue;
        }
        *out++ = uint8_t(nonzero);
        for (int k = 0; nonzero > 0; ++k) {
            if (block[k] == 0) continue;
            *out++ = uint8_t(k);
            std::memcpy(out, &block[k], sizeof(JCOEF));
            out += sizeof(JCOEF);
            --nonzero;
        }
    }
    return size_t(out - a.packed);
}

void Store(j_common_ptr info, CompactBlockArray* a, JDIMENSION row, const JBLOCKROW blocks)
{
    bool anyNonzero = false;
    const size_t length = Pack(*a, blocks, &anyNonzero);
    MemoryManager_Free(a->stored[row]);
    a->stored[row] = nullptr;
    if (!anyNonzero) return;
    a->stored[row] = static_cast<uint8_t*>(Take(info, length, false));
    std::memcpy(a->stored[row], a->packed, length);
}

void Load(const CompactBlockArray& a, JDIMENSION row, JBLOCKROW blocks)
{
    std::memset(blocks, 0, size_t(a.blocksPerRow) * kBlockBytes);
    const uint8_t* in = a.stored[row];
    if (in == nullptr) return;
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) {
        JCOEF* block = blocks[b];
        const uint8_t count = *in++;
        if (count == kWholeBlock) {
            std::memcpy(block, in, kBlockBytes);
            in += kBlockBytes;
            continue;
        }
        for (uint8_t i = 0; i < count; ++i, in += 1 + sizeof(JCOEF)) std::memcpy(&block[in[0]], in + 1, sizeof(JCOEF));
    }
}

// The window moved to hold rows start .. start + count - 1: back to start when it lies before the
// window, else as far on as ends at them, so that rows read in order each come in once.
void MoveWindow(j_common_ptr info, CompactBlockArray* a, JDIMENSION start, JDIMENSION count)
{
    JDIMENSION newStart = start < a->windowStart ? start : start + count > a->span ? start + count - a->span : 0;
    newStart = std::min(newStart, a->rows - a->span);
    JDIMENSION freeCount = 0;
    if (a->windowRows == 0) {
        for (JDIMENSION i = 0; i < a->span; ++i) a->freeRows[freeCount++] = a->buffers + size_t(i) * a->blocksPerRow;
    }
    for (JDIMENSION i = 0; i < a->windowRows; ++i) {
        const JDIMENSION row = a->windowStart + i;
        if (row >= newStart && row < newStart + a->span) continue;
        if (a->dirty[i]) Store(info, a, row, a->window[i]);
        a->freeRows[freeCount++] = a->window[i];
    }
    for (JDIMENSION i = 0; i < a->span; ++i) {
        const JDIMENSION row = newStart + i;
        if (row >= a->windowStart && row < a->windowStart + a->windowRows) {
            a->moved[i] = a->window[row - a->windowStart];
            a->movedDirty[i] = a->dirty[row - a->windowStart];
            continue;
        }
        a->moved[i] = a->freeRows[--freeCount];
        a->movedDirty[i] = false;
        Load(*a, row, a->moved[i]);
    }
    std::copy_n(a->moved, a->span, a->window);
    std::copy_n(a->movedDirty, a->span, a->dirty);
    a->windowStart = newStart;
    a->windowRows = a->span;
}

jvirt_barray_ptr RequestArray(j_common_ptr info, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
    JDIMENSION maxAccess)
{
    auto* store = static_cast<JpegCoefficients*>(info->client_data);
    auto* a = static_cast<CompactBlockArray*>(Take(info, sizeof(CompactBlockArray)));
    a->next = store->arrays;
    store->arrays = a;
    a->rows = std::max<JDIMENSION>(rows, 1);
    a->blocksPerRow = std::max<JDIMENSION>(blocksPerRow, 1);
    a->span = std::min(std::max<JDIMENSION>(maxAccess, 1), a->rows);
    a->stored = static_cast<uint8_t**>(Take(info, uint64_t(a->rows) * sizeof(uint8_t*)));
    a->window = static_cast<JBLOCKROW*>(Take(info, uint64_t(a->span) * sizeof(JBLOCKROW)));
    a->moved = static_cast<JBLOCKROW*>(Take(info, uint64_t(a->span) * sizeof(JBLOCKROW)));
    a->freeRows = static_cast<JBLOCKROW*>(Take(info, uint64_t(a->span) * sizeof(JBLOCKROW)));
    a->dirty = static_cast<bool*>(Take(info, a->span));
    a->movedDirty = static_cast<bool*>(Take(info, a->span));
    a->buffers = static_cast<JBLOCKROW>(Take(info, uint64_t(a->span) * a->blocksPerRow * kBlockBytes));
    a->packed = static_cast<uint8_t*>(Take(info, uint64_t(a->blocksPerRow) * (1 + kBlockBytes)));
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

JBLOCKARRAY AccessArray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
    boolean writable)
{
    auto* a = reinterpret_cast<CompactBlockArray*>(array);
    if (count == 0 || count > a->span || start > a->rows - count) ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    if (a->windowRows == 0 || start < a->windowStart || start + count > a->windowStart + a->windowRows)
        MoveWindow(info, a, start, count);
    if (writable) std::fill_n(a->dirty + (start - a->windowStart), count, true);
    return a->window + (start - a->windowStart);
}

}  // namespace

void JpegCoefficients_Attach(jpeg_decompress_struct* info, JpegCoefficients* store)
{
    info->client_data = store;
    info->mem->request_virt_barray = RequestArray;
    info->mem->access_virt_barray = AccessArray;
}

void JpegCoefficients_Free(JpegCoefficients* store)
{
    while (store->arrays != nullptr) {
        CompactBlockArray* a = store->arrays;
        store->arrays = a->next;
        if (a->stored != nullptr)
            for (JDIMENSION row = 0; row < a->rows; ++row) MemoryManager_Free(a->stored[row]);
        MemoryManager_Free(a->stored);
        MemoryManager_Free(a->window);
        MemoryManager_Free(a->moved);
        MemoryManager_Free(a->freeRows);
        MemoryManager_Free(a->dirty);
        MemoryManager_Free(a->movedDirty);
        MemoryManager_Free(a->buffers);
        MemoryManager_Free(a->packed);
        MemoryManager_Free(a);
    }
}
