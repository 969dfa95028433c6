// ThreadSanitizer suppressions for third-party code only. Mesa's software rasteriser (llvmpipe,
// in swrast_dri.so) is not built with the sanitizer, so the sanitizer cannot see how it hands
// fences between its own worker threads and reports races on Mesa's own memory.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }
#endif
