// ThreadSanitizer suppressions for third-party code only. Mesa's software rasteriser (llvmpipe,
// in swrast_dri.so) is not built with the sanitizer, so the sanitizer cannot see how it hands
// fences between its own worker threads and reports races on Mesa's own memory. Its reports also
// show as lock-order and unlock reports of the driver's mutexes, with frames only in the driver,
// in the GL dispatch library it shares with the loader, or in the LLVM library its shader JIT
// runs on; each pattern names one of those driver libraries, so no report of our code is hidden.
// The JIT's locks (LLVM's own, and the unwinder's frame registry in libgcc_s that it registers
// its code with) are taken and released where the sanitizer sees only one side, so each GL
// context left them held in its view until a long test program overflowed its lock list: calls
// from those two libraries are not watched either. That covers only the calls the unwinder itself
// makes into the functions the sanitizer intercepts (its registry's locks, the walk over the loaded
// objects): the destructors and handlers a throw of ours runs are called as plain code and stay
// watched, so a race in them is still reported. The sanitizer stops the program when a library
// it does not watch is unloaded, so the window keeps the driver loaded (platform/window/).
// The GLX dispatch library (libGLX) keeps a table of the displays it has met, under a lock of its
// own. It takes the two libraries' locks in one order when it first meets a display, inside
// glXChooseVisual as SDL makes the window: holding its table's lock it adds its extension record
// and close hook to the display (XAddExtension, XESetCloseDisplay), which take Xlib's display lock.
// The other order comes only on the way out of a lost connection: Xlib holds the display lock while
// it calls the I/O error handler (from the read of its event queue or of a reply), which ends the
// process with exit() as Xlib's own default handler does, and exit() runs libGLX's destructor,
// whose teardown of the table takes the table's lock. Both locks and both orders are the libraries'
// own, taken by one thread, and the runner's threads have stopped before that exit, so no second
// thread can hold either lock: lock-order reports with a frame in libGLX are not watched.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libglapi.so\n"
           "race:libLLVM-*.so\n"
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-*.so\n"
           "called_from_lib:libgcc_s.so\n"
           "deadlock:swrast_dri.so\n"
           "deadlock:libLLVM-*.so\n"
           "deadlock:libGLX.so\n"
           "mutex:swrast_dri.so\n";
}
#endif
