/*
 * Adds shapes to the tree, reusing the node of an equal shape, and tests prefixes by climbing
 * parents.
 */
#include "script/vm/stack_shapes.h"

#include "core/values/value.h"

static_assert(StackItem_Width(StackItem_Value) == sizeof(RValue));

int32_t StackShapes::Push(int32_t shape, uint8_t item)
{
    auto [slot, added] = children_.try_emplace({shape, item}, static_cast<int32_t>(nodes_.size()));
    if (added) {
        const Node& below = nodes_[static_cast<size_t>(shape)];
        // The new node is computed from `below` before push_back may move the nodes and invalidate
        // that reference.
        nodes_.push_back({shape, item, below.count + 1, below.bytes + StackItem_Width(item)});
    }
    return slot->second;
}

bool StackShapes::IsPrefix(int32_t prefix, int32_t shape) const
{
    while (shape >= 0 && Count(shape) > Count(prefix)) shape = Parent(shape);
    return shape == prefix;
}
