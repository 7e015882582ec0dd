// Starting with Windows: the program's value under the current user's Run key.
#include <windows.h>

#include <string>

#include "platform/os.h"
#include "platform/wide.h"
#include "system/firewall.h"
#include "system/system_win32.h"

namespace vlm {

namespace {

// An open registry key, closed on every way out.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY h) : h_(h) {}
    ~RegKey() { reset(); }
    RegKey(RegKey&& o) noexcept : h_(o.release()) {}
    RegKey& operator=(RegKey&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HKEY release() {
        HKEY h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HKEY h = nullptr) {
        if (h_) ::RegCloseKey(h_);
        h_ = h;
    }

private:
    HKEY h_ = nullptr;
};

RegKey openRunKey(REGSAM access) {
    HKEY h = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, widen(kRunKeyPath).c_str(), 0, access, &h) != ERROR_SUCCESS) {
        return RegKey();
    }
    return RegKey(h);
}

}  // namespace

bool isAutoStart() {
    RegKey key = openRunKey(KEY_QUERY_VALUE);
    if (!key) return false;
    // Only the presence counts: a value left by a copy that has moved since
    // still says "on", and switching off and on rewrites it.
    DWORD size = 0;
    return ::RegQueryValueExW(key.get(), widen(kRunValueName).c_str(), nullptr, nullptr, nullptr, &size) ==
           ERROR_SUCCESS;
}

void setAutoStart(bool on) {
    RegKey key = openRunKey(KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key) return;
    const std::wstring name = widen(kRunValueName);
    if (!on) {
        ::RegDeleteValueW(key.get(), name.c_str());
        return;
    }
    // The path is taken afresh each time, so the value follows a moved copy.
    const std::string exe = os::exePath();
    if (exe.empty()) return;  // a value naming no file would start nothing
    const std::wstring data = widen(autoStartCommand(exe));
    // REG_SZ size in bytes, the terminating NUL included.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
}

}  // namespace vlm
