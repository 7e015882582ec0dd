// Detached threads with a small stack: _beginthreadex with the size taken as
// a reservation, so each thread holds only that much address space.
#include <windows.h>
#include <process.h>

#include <memory>

#include "platform/os.h"
#include "platform/thread.h"

namespace vlm::os {

namespace {

unsigned __stdcall entry(void* arg) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
    try {
        (*fn)();
    } catch (...) {
    }
    return 0;
}

}  // namespace

Error startThread(std::function<void()> fn, size_t stackSize) {
    auto* arg = new std::function<void()>(std::move(fn));
    uintptr_t h = ::_beginthreadex(nullptr, static_cast<unsigned>(stackSize), entry, arg,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) {
        DWORD code = ::GetLastError();
        delete arg;
        return Error("thread: " + systemMessage(static_cast<int>(code)));
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(h));
    return {};
}

}  // namespace vlm::os
