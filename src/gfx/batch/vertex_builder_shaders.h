// Inside the batcher: the release of its built-in shaders, input layouts, layout caches and quad indices,
// which the batch's own release calls.
#pragma once

void VertexBuilder_ReleaseShaders();
