// The vertex_* builtins over the vertex-buffer table: creation, the element writers, submitting
// and freezing, and buffers made from binary buffers. The writers, vertex_submit and
// vertex_freeze come in a guarded form (registered) and a fast form for release mode; the fast
// forms skip the format walk and the messages but still refuse a missing, closed or frozen
// buffer and never write past the bytes they hold. Main thread only.
#pragma once

// Registers the builtins, at start-up among the "Buffers.." modules.
void VertexBuffer_Register();
// Guarded forms when true, fast forms when false, for the fourteen builtins that have both.
void VertexBuffer_SetGuardedWriters(bool guarded);
