// Inside the batcher: the release of its built-in shaders, input layouts and layout caches,
// which the batch's own release calls.
#pragma once

void VertexBuilder_ReleaseShaders();
