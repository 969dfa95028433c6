#include "fuzz/entries/reader_entries.h"

#include "core/consoles/console.h"
#include "script/code/code.h"
#include "script/vm/bytecode_verifier.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_listing.h"

#include <algorithm>
#include <limits>

// Whole words only: a block of another size is refused before a word is read, and the fuzzer's
// time is better spent on the words.
void FuzzRead_BytecodeDispatch(std::span<const uint8_t> bytes)
{
    const size_t size = std::min<size_t>(bytes.size(), std::numeric_limits<int32_t>::max()) & ~size_t{3};
    DispatchTable table = DispatchTable_Build(bytes.data(), int32_t(size));
    // An accepted block's words go on to the type check, entered at its first instruction.
    if (table.error.empty()) BytecodeVerifier_Check(table, bytes.data(), 0);
    // Every block lists, accepted or refused, to a console that keeps nothing.
    class Discard : public tagIConsole {
    public:
        void Output(const char*, ...) override {}
    } discard;
    VMBuffer block;
    block.bytes = const_cast<uint8_t*>(bytes.data());
    block.size = int32_t(bytes.size() > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : bytes.size());
    VM_DisassembleBuffer("fuzz", &block, &discard);
}
