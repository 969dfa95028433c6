// Shell parts the frame runs that are not built yet: the virtual keys drawn after the tick and
// cleared at room end. Neither has anything to do until it arrives. Main thread only.
#pragma once

void VirtualKeys_Draw();
void VirtualKeys_RemoveAll();
