// The text of a value as scripts see it (string(), concatenation, error messages, debug output).
// Containers render their elements inside them, strings quoted there; a container met again
// inside itself, or nested too deeply, renders as a recursion warning. Invariant: the set of open
// containers is empty whenever no rendering is under way, even after a script error unwound one.
// Main thread only.
#pragma once

#include "core/text/text_buffer.h"
#include "core/values/value.h"

// Appends the text of `value` to `output`.
void RValueToText(TextBuffer* output, const RValue* value);

// Appends `text` to `output`.
void TextBuffer_Append(TextBuffer* output, const char* text);

// Marks a container (an array or object) as being rendered for the scope of its rendering.
// Nothing is entered, and Entered() is false, when it is already being rendered or the nesting is
// too deep. Strings are quoted while any container is entered.
class ValueTextContainer {
public:
    explicit ValueTextContainer(const void* container);
    ~ValueTextContainer();
    ValueTextContainer(const ValueTextContainer&) = delete;
    ValueTextContainer& operator=(const ValueTextContainer&) = delete;

    bool Entered() const { return container != nullptr; }

private:
    const void* container;
};
