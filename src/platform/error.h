// Error values: operations that can fail return one beside their result and
// never throw. The text is the system's own message or one of the program's.
#pragma once

#include <string>
#include <utility>

namespace vlm {

class Error {
public:
    Error() = default;
    explicit Error(std::string text) : set_(true), text_(std::move(text)) {}

    explicit operator bool() const { return set_; }
    const std::string& text() const { return text_; }

private:
    bool set_ = false;
    std::string text_;
};

}  // namespace vlm
