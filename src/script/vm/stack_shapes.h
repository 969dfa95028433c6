// The shapes the VM stack of one call level can take: sequences of item kinds, kept as a tree in
// which each shape is its parent plus one item on top. Equal shapes are one node, so comparing
// two shapes is comparing two numbers, and a shape's prefixes are its ancestors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// What an item on the VM stack holds, as far as the bytecode's types say.
enum StackItem : uint8_t {
    StackItem_Word = 1,  // 4 bytes: int32, float, bool, immediate
    StackItem_Wide,      // 8 bytes: double, int64
    StackItem_Text,      // 8 bytes: a string record the item holds a reference to
    StackItem_Value,     // 16 bytes: a whole value
    StackItem_With,      // a with-block record
};

constexpr uint32_t StackItem_Width(uint8_t item)
{
    switch (item) {
    case StackItem_Word: return 4;
    case StackItem_Wide:
    case StackItem_Text: return 8;
    case StackItem_Value: return 16;
    case StackItem_With: return 32;
    default: return 0;
    }
}

class StackShapes {
public:
    static constexpr int32_t Empty = 0;

    StackShapes() { nodes_.push_back({-1, 0, 0, 0}); }

    // The shape `shape` with `item` on top.
    int32_t Push(int32_t shape, uint8_t item);
    int32_t Parent(int32_t shape) const { return nodes_[static_cast<std::size_t>(shape)].parent; }
    uint8_t Top(int32_t shape) const { return nodes_[static_cast<std::size_t>(shape)].item; }
    int32_t Count(int32_t shape) const { return nodes_[static_cast<std::size_t>(shape)].count; }
    // Bytes the items of the shape take on the stack.
    uint64_t Bytes(int32_t shape) const { return nodes_[static_cast<std::size_t>(shape)].bytes; }
    // Whether `prefix` lies at the bottom of `shape` (a shape is its own prefix).
    bool IsPrefix(int32_t prefix, int32_t shape) const;

private:
    struct Node {
        int32_t parent;
        uint8_t item;
        int32_t count;
        uint64_t bytes;
    };
    std::vector<Node> nodes_;
    std::map<std::pair<int32_t, uint8_t>, int32_t> children_;
};
