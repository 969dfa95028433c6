// The skeletons' events performed on their instances: other event 59 with event_data, and other
// event 58 after each pose. Installed at start-up.
#pragma once

void SkeletonEvents_Install();
