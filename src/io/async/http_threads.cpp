#include "io/async/http_threads.h"

void HttpThreads_Reap() {}
