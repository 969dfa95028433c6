// The buffer builtins: scripts create, read, write, save, load, hash, encode and compress buffers
// by index. Every position and size a script passes is checked by the buffer itself.
#pragma once

// Registers the buffer builtins (the first registration of the "Buffers.." module).
void Buffer_RegisterBuiltins();
