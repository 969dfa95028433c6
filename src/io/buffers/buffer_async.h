// Asynchronous buffer saves and loads: buffer_save_async and buffer_load_async, alone or in a
// named group (also the subfolder its files live in), become one request whose file work runs in
// the first poll after it and whose async event 72 ({"id", "status", "error"}) follows in the same
// poll. A load keeps its buffer from being deleted until its event. Main thread only.
#pragma once

// Registers buffer_save_async to buffer_async_group_option, in that order.
void BufferAsync_RegisterBuiltins();
// Game end: the file work of every save still waiting is done (no event follows), the entries of
// an unfinished group are dropped and the group closes.
void BufferAsync_GameEnd();
