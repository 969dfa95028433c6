/*
 * Hands out cells from two linked lists, recycled ones first and then fresh ones carved from the
 * newest page. A freed cell goes to the recycled list or into a caller's chain, where it still
 * counts as handed out until the chain is spliced. The sanitizer branch has no lists and keeps
 * just the chains and the handedOut count.
 */
#include "core/values/rvalue_cell_pool.h"

#include "core/memory/memory_manager.h"
#include "core/memory/uncarved_elements.h"

#include <cstring>

namespace {

struct CellPool {
    void* pages;  // each page's first 8 bytes link the next
    RValue* fresh;
    UncarvedElements uncarved;  // the newest page's cells not in the fresh list yet
    RValue* recycled;
    // Includes the newest page's cells that are not carved yet, so it can exceed the length of the
    // fresh list.
    int64_t freshCount;
    int64_t recycledCount;
    int64_t handedOut;
};

constinit CellPool pool{};

// The link overwrites the cell's payload, so it may be used only on cells that no longer hold a
// value.
RValue*& NextOf(RValue* cell) { return *reinterpret_cast<RValue**>(cell); }

void PrependToChain(RValue* cell, RValueCellChain* chain)
{
    NextOf(cell) = chain->first;
    // The first cell added stays last, which lets a splice join the lists without walking them.
    if (!chain->first) chain->last = cell;
    chain->first = cell;
    ++chain->count;
}

#ifndef ZOROVE_SANITIZE

constexpr uint8_t kPageFill = 0x78;

// A new page; its bytes around the cells take the fill now, each cell as it is carved.
void AddPage()
{
    // 65535 cells of 16 bytes take 1048560 bytes; the other 48 hold the header and the alignment
    // slack.
    char* page = static_cast<char*>(MM_Alloc(RValueCellPool_PageBytes, false));
    *reinterpret_cast<void**>(page) = pool.pages;
    pool.pages = page;
    // A page address that is a multiple of 16 puts the first cell at offset 32; one that is 8 past
    // a multiple puts it at 40.
    char* const low = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(page) + 32 + 15) & ~uintptr_t{15});
    char* const top = low + sizeof(RValue) * RValueCellPool_CellsPerPage;
    std::memset(page + 16, kPageFill, static_cast<size_t>(low - (page + 16)));
    std::memset(top, kPageFill, static_cast<size_t>(page + RValueCellPool_PageBytes - top));
    pool.uncarved = {low, top};
    pool.freshCount += RValueCellPool_CellsPerPage;
}

// Refills the empty fresh list from the newest page, adding a page when that one is used up.
void CarveMore()
{
    if (pool.uncarved.top == pool.uncarved.low) AddPage();
    pool.fresh = static_cast<RValue*>(UncarvedElements_CarveWindow(pool.uncarved, sizeof(RValue), kPageFill));
}

// The list must not be empty, as its first cell is read for the link.
RValue* Pop(RValue*& list, int64_t& count)
{
    RValue* cell = list;
    list = NextOf(cell);
    --count;
    return cell;
}

#endif

}  // namespace

#ifdef ZOROVE_SANITIZE

RValue* RValueCellPool_Alloc()
{
    ++pool.handedOut;
    return static_cast<RValue*>(MM_Alloc(sizeof(RValue), false));
}

void RValueCellPool_Free(RValue* cell, RValueCellChain* chain)
{
    if (chain) return PrependToChain(cell, chain);
    --pool.handedOut;
    MemoryManager_Free(cell);
}

void RValueCellPool_SpliceChain(RValueCellChain* chain)
{
    for (RValue* cell = chain->first; cell;) {
        // The link is read before the cell is freed, since it lives inside it.
        RValue* next = NextOf(cell);
        RValueCellPool_Free(cell, nullptr);
        cell = next;
    }
    *chain = RValueCellChain{};
}

#else

RValue* RValueCellPool_Alloc()
{
    ++pool.handedOut;
    if (pool.recycled) return Pop(pool.recycled, pool.recycledCount);
    if (!pool.fresh) CarveMore();
    return Pop(pool.fresh, pool.freshCount);
}

void RValueCellPool_Free(RValue* cell, RValueCellChain* chain)
{
    if (chain) return PrependToChain(cell, chain);
    --pool.handedOut;
    NextOf(cell) = pool.recycled;
    pool.recycled = cell;
    ++pool.recycledCount;
}

void RValueCellPool_SpliceChain(RValueCellChain* chain)
{
    // An empty chain has no last cell to link from.
    if (!chain->first) return;
    NextOf(chain->last) = pool.recycled;
    pool.recycled = chain->first;
    pool.recycledCount += chain->count;
    pool.handedOut -= chain->count;
    *chain = RValueCellChain{};
}

#endif

// Both counts stay 0 in the sanitizer branch, so the result there is 0.
uint64_t RValueCellPool_FreeBytes() { return 16 * static_cast<uint64_t>(pool.freshCount + pool.recycledCount); }
