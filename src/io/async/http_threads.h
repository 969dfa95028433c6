// The HTTP worker threads the poll collects each frame. There are no HTTP requests yet, so there
// is nothing to collect.
#pragma once

// Marks the requests whose worker has ended as finished and starts queued ones.
void HttpThreads_Reap();
