// Detached threads with a small stack: pthread attributes.
#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <memory>

#include "platform/os.h"
#include "platform/thread.h"

namespace vlm::os {

namespace {

// Takes ownership of the function that startThread put on the heap, so it is deleted when the
// thread ends, whether fn returns or throws.
void* entry(void* arg) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
    try {
        (*fn)();
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

Error startThread(std::function<void()> fn, size_t stackSize) {
    // Moved to the heap because the new thread outlives this call; entry owns it once
    // pthread_create succeeds.
    auto* arg = new std::function<void()>(std::move(fn));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Raised to at least PTHREAD_STACK_MIN, because POSIX rejects a smaller stack size.
    pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(&t, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    // No thread was started, so entry never took the function, and it is freed here.
    if (rc != 0) {
        delete arg;
        return Error("thread: " + systemMessage(rc));
    }
    return {};
}

}  // namespace vlm::os
