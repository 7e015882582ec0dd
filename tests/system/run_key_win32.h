// Test helper: reading and writing the current user's Run key directly, and a
// fixture that keeps the program's Run value as it was before each test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vlm::test {

inline const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const wchar_t kValue[] = L"VelmoraLANMessenger";

inline std::wstring selfPath() {
    wchar_t buf[MAX_PATH * 4] = {};
    ::GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    return buf;
}

inline std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// The Run-key value as the registry holds it.
struct RunValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::vector<BYTE> data;
};

inline RunValue readRunValue(const wchar_t* name = kValue) {
    RunValue v;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    v.status = ::RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
    if (v.status == ERROR_SUCCESS) {
        v.data.resize(size);
        v.status = ::RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size);
        v.data.resize(size);
    }
    ::RegCloseKey(key);
    return v;
}

inline void writeRunValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

inline void deleteRunValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);
}

inline std::wstring asText(const RunValue& v) {
    std::wstring s(v.data.size() / 2, L'\0');
    if (!s.empty()) std::memcpy(s.data(), v.data.data(), s.size() * 2);
    return s;
}

// Keeps whatever the Run key held for the program before a test, and puts it back.
class RunKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        // Make sure the key exists, as it does on every Windows.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
        saved_ = readRunValue();
        deleteRunValue(kValue);
    }
    void TearDown() override {
        if (saved_.status == ERROR_SUCCESS) {
            writeRunValue(kValue, saved_.type, saved_.data.data(), static_cast<DWORD>(saved_.data.size()));
        } else {
            deleteRunValue(kValue);
        }
    }
    RunValue saved_;
};

}  // namespace vlm::test
