// The copies of bytes into buffers and between blocks, with the wrap rules of both sides. A copy
// that goes round a wrap destination more than once skips the whole rounds that later ones would
// overwrite, so a large count costs no more than two rounds of the block.
#include "core/streams/buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The plan of one copy: PlanSource fills in the source part, then PlanDestination sets the start
// and may cut the count. That order matters, since the destination step uses the count. `wrapping`
// is set when either side passes its end and selects the copy in pieces.
struct CopyPlan {
    int64_t sourceOffset;
    int64_t count;
    int64_t start;
    bool wrapping;
};

// Source offset and count by the source's rules.
void PlanSource(int32_t sourceLength, int32_t sourceOffset, int32_t count, bool sourceWraps, CopyPlan* plan)
{
    plan->count = count < 0 ? sourceLength : count;
    if (sourceWraps) {
        plan->sourceOffset = Buffer_PositiveRemainder(sourceOffset, sourceLength);
        // For a source of 8 bytes, offset 6 and count 4 reach 10, so the copy continues from the
        // source's start.
        plan->wrapping = plan->sourceOffset + plan->count > sourceLength;
    } else {
        // Needs a source of at least one byte, which the callers check. Offset 20 in a source of
        // 10 becomes 9, leaving one byte to copy.
        plan->sourceOffset = std::clamp<int64_t>(sourceOffset, 0, sourceLength - 1);
        plan->count = std::min(plan->count, sourceLength - plan->sourceOffset);
        plan->wrapping = false;
    }
}

// Destination start by the destination's rules; false when nothing can be written.
bool PlanDestination(int64_t destinationLength, int32_t destinationOffset, bool destinationWraps, CopyPlan* plan)
{
    // Also protects the remainder below from a zero divisor.
    if (destinationLength < 1) return false;
    if (destinationWraps) {
        plan->start = Buffer_PositiveRemainder(destinationOffset, destinationLength);
        if (plan->start + plan->count > destinationLength) plan->wrapping = true;
        return true;
    }
    plan->start = std::max(0, destinationOffset);
    if (plan->start >= destinationLength) return false;
    // A destination that does not wrap takes only what fits, so the copy is cut rather than
    // refused.
    plan->count = std::min(plan->count, destinationLength - plan->start);
    return true;
}

// Copies by the plan; `onPiece` sees the end of every piece. The final destination position.
template <typename OnPiece>
int64_t CopyPieces(uint8_t* destination, int64_t destinationLength, const uint8_t* source, int64_t sourceLength,
                   CopyPlan plan, OnPiece onPiece)
{
    if (!plan.wrapping) {
        std::memcpy(destination + plan.start, source + plan.sourceOffset, static_cast<size_t>(plan.count));
        onPiece(plan.start + plan.count);
        return plan.start + plan.count;
    }
    if (plan.count > destinationLength) {
        // Skips whole rounds only, so the start position stays right and just the source offset
        // moves. With 37 bytes for a block of 10, 20 are skipped and 17 copied: the last full
        // round and the 7 bytes beyond it.
        const int64_t skipped = (plan.count / destinationLength - 1) * destinationLength;
        plan.count -= skipped;
        plan.sourceOffset = (plan.sourceOffset + skipped) % sourceLength;
    }
    int64_t position = plan.start;
    int64_t from = plan.sourceOffset;
    for (int64_t remaining = plan.count; remaining > 0;) {
        // Each piece ends at the first of three limits: the bytes left, the end of the destination
        // or the end of the source.
        const int64_t piece = std::min({remaining, destinationLength - position, sourceLength - from});
        std::memcpy(destination + position, source + from, static_cast<size_t>(piece));
        position += piece;
        from += piece;
        remaining -= piece;
        // Called before the remainder is taken, so a piece that ends at the block's end reports
        // the full length and not 0. The returned position is taken after it, so here a copy
        // ending exactly there returns 0, while the single copy above returns the length.
        onPiece(position);
        position %= destinationLength;
        from %= sourceLength;
    }
    return position;
}

}  // namespace

int32_t Buffer_CopyMemoryIn(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                            int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                            bool sourceWraps)
{
    if (buffer == nullptr || source == nullptr || sourceLength < 1) return -1;
    CopyPlan plan{};
    PlanSource(sourceLength, sourceOffset, count, sourceWraps, &plan);
    // A growing copy skips PlanDestination, which would cut the count to the present size.
    if (mayGrow && buffer->kind == BufferKind_Grow) {
        plan.start = std::max(0, destinationOffset);
        const int64_t end = plan.start + plan.count;
        if (end > kBufferMaxSize) return -1;
        if (end > buffer->size) buffer->Resize(static_cast<int32_t>(end));
        // Resize does not report failure, so the size is tested again before any byte is copied.
        if (end > buffer->size) return -1;
    } else if (!PlanDestination(buffer->size, destinationOffset, destinationWraps && buffer->size > 0, &plan)) {
        return -1;
    }
    // Read after the possible resize; the pieces and the used size both depend on the new value.
    const int64_t size = buffer->size;
    auto raiseUsed = [buffer, size](int64_t end) {
        buffer->usedSize = static_cast<int32_t>(std::clamp<int64_t>(end, buffer->usedSize, size));
    };
    return static_cast<int32_t>(CopyPieces(buffer->data, size, source, sourceLength, plan, raiseUsed));
}

int32_t Buffer_CopyBlock(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                         int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                         bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceLength < 1) return -1;
    CopyPlan plan{};
    PlanSource(sourceLength, sourceOffset, count, sourceWraps, &plan);
    // Plain blocks have no used size to maintain, so the piece callback below does nothing.
    if (!PlanDestination(destinationLength, destinationOffset, destinationWraps, &plan)) return -1;
    return static_cast<int32_t>(
        CopyPieces(destination, destinationLength, source, sourceLength, plan, [](int64_t) {}));
}

void IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset)
{
    // The used bytes after the offset only decide whether to copy at all. A negative count passes
    // this test and later means the whole block, and the copy itself is bounded by the size, not
    // the used size.
    const int64_t left = int64_t{usedSize} - std::min(sourceOffset, usedSize);
    if (std::min<int64_t>(count, left) == 0) return;
    const bool grows = destination->kind == BufferKind_Grow || destination->size == 0;
    Buffer_CopyMemoryIn(destination, data, size, sourceOffset, count, destinationOffset, grows,
                        destination->kind == BufferKind_Wrap, kind == BufferKind_Wrap);
}
