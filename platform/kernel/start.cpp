// The layer's start-up, done once on first use by whichever area needs
// it first. A call from inside the start-up (a module's register function
// calling back into the kernel) returns at once.
#include "kernel/kernel_private.h"
#include "modules.h"

namespace {

enum { NotStarted, Starting, Started };
std::atomic<int> state{NotStarted};
std::mutex startLock;
std::atomic<pthread_t> starter;

} // namespace

void PlatformEnsureStarted()
{
    if (state.load(std::memory_order_acquire) == Started)
        return;
    if (state.load() == Starting && pthread_equal(starter.load(), pthread_self()))
        return;
    KernelLock g(startLock);
    if (state.load() != NotStarted)
        return;
    starter.store(pthread_self());
    state.store(Starting);
    KernelStartPriorities();
    KernelStartSignals();
    RegisterBuiltinModules();
    state.store(Started, std::memory_order_release);
}
