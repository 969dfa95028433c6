// The list of objects, such as an object's instances: head, tail and count over nodes
// {next, prev, payload}. Nodes are made with new; Clear frees the nodes only, DeleteAll the
// payloads too (through their virtual destructor). Invariant: count is the number of nodes
// reachable from head, and first is head's payload (null when empty), so a reader of the first
// object takes one load where the node would take two. Every payload listed maps to its first
// node, whose sameNext chain runs through the payload's later nodes in list order, so a removal
// finds its node without walking the list.
#pragma once

#include "core/collections/robin_hood_map.h"

#include <cstdint>
#include <type_traits>

template <typename T>
struct SLinkedListNode {
    SLinkedListNode* next = nullptr;
    SLinkedListNode* prev = nullptr;
    T* payload = nullptr;
    SLinkedListNode* sameNext = nullptr;  // the payload's next node further on in this list
};

template <typename T>
struct SLinkedList {
    SLinkedListNode<T>* head = nullptr;
    SLinkedListNode<T>* tail = nullptr;
    T* first = nullptr;
    int32_t count = 0;
    PtrHashMap<const T*, SLinkedListNode<T>*> firstNodes{};

    void Append(T* payload)
    {
        auto* node = new SLinkedListNode<T>{nullptr, tail, payload};
        if (auto* listed = firstNodes.Find(payload)) {
            SLinkedListNode<T>* last = listed->value;
            while (last->sameNext != nullptr) last = last->sameNext;
            last->sameNext = node;
        } else {
            firstNodes.Insert(payload, node);
        }
        if (head == nullptr) first = payload;
        (tail != nullptr ? tail->next : head) = node;
        tail = node;
        ++count;
    }

    // Unlinks and frees the first node holding the payload; nothing when none does.
    void Remove(const T* payload)
    {
        auto* listed = firstNodes.Find(payload);
        if (listed == nullptr) return;
        SLinkedListNode<T>* node = listed->value;
        if (node->sameNext != nullptr) {
            listed->value = node->sameNext;
        } else {
            firstNodes.Remove(payload);
        }
        (node->prev != nullptr ? node->prev->next : head) = node->next;
        (node->next != nullptr ? node->next->prev : tail) = node->prev;
        first = head != nullptr ? head->payload : nullptr;
        delete node;
        --count;
    }

    void Clear()
    {
        while (head != nullptr) {
            SLinkedListNode<T>* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        first = nullptr;
        count = 0;
        firstNodes.Free();
    }

    void DeleteAll()
    {
        static_assert(std::has_virtual_destructor_v<T>, "payloads are deleted through their virtual destructor");
        SLinkedListNode<T>* node = head;
        head = nullptr;
        tail = nullptr;
        first = nullptr;
        count = 0;
        firstNodes.Free();
        while (node) {
            SLinkedListNode<T>* next = node->next;
            delete node->payload;
            delete node;
            node = next;
        }
    }
};
