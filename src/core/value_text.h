// The text of a value as scripts see it (string(), concatenation, struct and array rendering).
// Nested arrays and objects are rendered inside their container, with strings quoted there; a
// container met again inside itself renders as a recursion warning. Main thread only.
#pragma once

#include "core/text_buffer.h"
#include "core/value.h"

// Appends the text of `value` to `output`.
void RValueToText(TextBuffer* output, const RValue* value);

// Appends `text` to `output`.
void TextBuffer_Append(TextBuffer* output, const char* text);

// The containers being rendered: a renderer enters its container (false, with nothing entered,
// when the container is already being rendered or nesting is too deep) and leaves it when done.
bool ValueText_Enter(const void* container);
void ValueText_Leave();
bool ValueText_Nested();
