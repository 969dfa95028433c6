#include "platform/system/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is written from a signal handler");

void OnTerminationSignal(int) { requested.store(true, std::memory_order_relaxed); }

}  // namespace

bool TerminationSignals_Take()
{
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A wait the signal interrupts (a read of the game's file, a sleep) goes on: the close is
    // taken at the next message pump, not where the signal lands.
    action.sa_flags = SA_RESTART;
    const bool term = sigaction(SIGTERM, &action, nullptr) == 0;
    const bool interrupt = sigaction(SIGINT, &action, nullptr) == 0;
    const bool hangUp = sigaction(SIGHUP, &action, nullptr) == 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool brokenPipe = sigaction(SIGPIPE, &ignore, nullptr) == 0;
    // A mask inherited from the parent would keep them out for good; one that came while they
    // were blocked is taken now.
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGTERM);
    sigaddset(&taken, SIGINT);
    sigaddset(&taken, SIGHUP);
    return term && interrupt && hangUp && brokenPipe && pthread_sigmask(SIG_UNBLOCK, &taken, nullptr) == 0;
}

bool TerminationSignals_Consume() { return requested.exchange(false, std::memory_order_relaxed); }
