// Temporary stand-ins for functions that colleagues are still writing, so the
// program and the window tests link meanwhile. Each colleague deletes their
// stand-ins here when their real implementation lands. No logic belongs here.
#include "app/app_win32.h"
#include "system/system_win32.h"

namespace vlm {

// ---- Windows integration ----

}  // namespace vlm
