// Placement of the input prompt over its owner.
#include "ui/prompt.h"

namespace vlm {

Point promptOrigin(int left, int top, int right, int bottom) {
    return {left + (right - left - kPromptW) / 2, top + (bottom - top - kPromptH) / 2};
}

}  // namespace vlm
