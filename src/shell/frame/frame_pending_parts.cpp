/*
 * Empty bodies, so the calls from frame and room end do nothing.
 */
#include "shell/frame/frame_pending_parts.h"

void VirtualKeys_Draw() {}
void VirtualKeys_RemoveAll() {}
