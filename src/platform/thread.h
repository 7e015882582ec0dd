// Detached threads with a chosen stack size. std::thread takes the program's
// default stack (2 MiB reserved under mingw), which a 32-bit process cannot
// give to a thousand idle connections.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/error.h"

namespace vlm::os {

// Runs fn on a new detached thread whose stack reserves stackSize bytes.
// Anything fn throws is swallowed at the thread's entry.
Error startThread(std::function<void()> fn, size_t stackSize);

}  // namespace vlm::os
