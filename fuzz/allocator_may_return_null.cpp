// A block the sanitizer's allocator cannot give (an array of 2^31 - 1 values) comes back null, as
// the C library's does, so that the runner's own answer to a failed allocation (its script error)
// is what the fuzz program sees, and so do the test programs that run the sweep and the kept inputs,
// in the address sanitizer's builds and in the thread sanitizer's.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
