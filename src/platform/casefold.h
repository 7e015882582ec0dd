// Unicode simple lower-case mapping (generated table in casefold.cpp).
#pragma once

namespace vlm::casefold {
char32_t lower(char32_t c);
}
