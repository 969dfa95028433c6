/*
 * Answers any lookup with false and leaves the caller's view untouched.
 */
#include "gfx/state/vertex_buffer_queries.h"

bool VertexBuffer_Get(int32_t, VertexBufferView*) { return false; }
