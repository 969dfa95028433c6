// The list of owned objects, such as an object's instances: head, tail and count over nodes
// {next, prev, payload}. Nodes are made with new; DeleteAll deletes every payload through its
// virtual destructor. Invariant: count is the number of nodes reachable from head.
#pragma once

#include <cstdint>
#include <type_traits>

template <typename T>
struct SLinkedListNode {
    SLinkedListNode* next = nullptr;
    SLinkedListNode* prev = nullptr;
    T* payload = nullptr;
};

template <typename T>
struct SLinkedList {
    SLinkedListNode<T>* head = nullptr;
    SLinkedListNode<T>* tail = nullptr;
    int32_t count = 0;

    void DeleteAll()
    {
        static_assert(std::has_virtual_destructor_v<T>, "payloads are deleted through their virtual destructor");
        SLinkedListNode<T>* node = head;
        head = nullptr;
        tail = nullptr;
        count = 0;
        while (node) {
            SLinkedListNode<T>* next = node->next;
            delete node->payload;
            delete node;
            node = next;
        }
    }
};
