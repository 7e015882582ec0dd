// Windows integration under a real registry and shell: the Run-key value,
// the firewall start and its message boxes, and the program file's resources.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "box_watch_win32.h"
#include "run_key_win32.h"
#include "platform/os.h"
#include "platform/wide.h"
#include "system/system_win32.h"

using namespace vlm;
using vlm::test::BoxWatcher;
using vlm::test::SeenBox;
using namespace vlm::test;

namespace {

// Runs a program with its output in a file (a pipe may be held open forever
// under Wine); returns the exit code, or -1 when it did not end in time.
int runProgram(const std::wstring& exe, const std::wstring& args, std::string& output) {
    // The child's output file sits in the program's own folder, so removeCopy finds and deletes it
    // there; CREATE_ALWAYS empties any file left by an earlier run.
    const std::wstring outPath = folderOf(exe) + L"child-output.txt";
    // bInheritHandle is TRUE so the handle can pass to the child, which also needs the TRUE
    // inherit flag given to CreateProcessW below.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // Setup failures return -2 and -3, apart from -1 for a timeout, so a caller printing the code
    // can tell them from a child that ran.
    if (out == INVALID_HANDLE_VALUE) return -2;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    // The path is quoted so a folder with blanks stays one argument for the child; args follow
    // unquoted, as the caller wrote them.
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    const BOOL ok = ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     folderOf(exe).c_str(), &si, &pi);
    ::CloseHandle(out);
    // The parent's handle to the output file was closed just above whether or not the start
    // worked; the child writes through its inherited copy.
    if (!ok) return -3;
    // The code starts as all ones and stays so when the wait times out or GetExitCodeProcess
    // fails; cast to int that is the -1 the header describes.
    DWORD code = static_cast<DWORD>(-1);
    // The child gets two minutes; after that it is killed with code 99 and given up to ten seconds
    // to end, so its handle to the file is released before the file is read.
    if (::WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(pi.hProcess, &code);
    } else {
        ::TerminateProcess(pi.hProcess, 99);
        ::WaitForSingleObject(pi.hProcess, 10000);
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // The output is read whatever the code, so failing assertions can print it; the result of
    // readFile is not checked.
    output.clear();
    os::readFile(narrow(outPath), output);
    return static_cast<int>(code);
}

// A copy of this test program in a fresh folder of the given name.
std::wstring copyOfSelf(const std::wstring& folderName, const std::wstring& fileName) {
    // GetTempPathW returns a path ending in a backslash, so the folder name is appended directly;
    // the CreateDirectoryW result is not checked, so a folder left by an earlier run is reused.
    wchar_t tmp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, tmp);
    const std::wstring dir = std::wstring(tmp) + folderName;
    ::CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring copy = dir + L"\\" + fileName;
    // CopyFileW with FALSE overwrites an earlier copy; an empty result tells callers the copy
    // failed, and they assert on it.
    if (!::CopyFileW(selfPath().c_str(), copy.c_str(), FALSE)) return {};
    return copy;
}

// RemoveDirectoryW only removes an empty folder, so the copy and its output file are deleted
// first; any other file left there keeps the folder.
void removeCopy(const std::wstring& copy) {
    ::DeleteFileW(copy.c_str());
    ::DeleteFileW((folderOf(copy) + L"child-output.txt").c_str());
    ::RemoveDirectoryW(folderOf(copy).c_str());
}

}  // namespace

// ---------------------------------------------------------------- autostart

TEST_F(RunKeyTest, OnWritesQuotedPathOfThisProgramAsString) {
    // The test needs the program's Run value to be absent when it starts.
    ASSERT_FALSE(isAutoStart());
    setAutoStart(true);

    const RunValue v = readRunValue();
    ASSERT_EQ(v.status, ERROR_SUCCESS);
    EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ));
    // For a path C:\T\a b.exe this is "C:\T\a b.exe" /tray, the quotes covering the whole path.
    const std::wstring want = L"\"" + selfPath() + L"\" /tray";
    // UTF-16 with its NUL, the size counting the NUL.
    ASSERT_EQ(v.data.size(), (want.size() + 1) * 2);
    // asText keeps the stored terminator, so the last character must be NUL and the rest must
    // equal want.
    const std::wstring got = asText(v);
    EXPECT_EQ(got.back(), L'\0');
    EXPECT_EQ(got.substr(0, got.size() - 1), want);
    EXPECT_TRUE(isAutoStart());

    // Windows splits the command as CommandLineToArgvW does: the whole path,
    // blanks and all, then the single argument /tray.
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(got.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    // Two arguments prove the quotes kept a path with blanks together; the copy run from a folder
    // with blanks relies on this check.
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(std::wstring(argv[0]), selfPath());
    EXPECT_EQ(std::wstring(argv[1]), L"/tray");
    ::LocalFree(argv);
}

// A neighbour value in the same key shows that switching off deletes only the program's own value.
TEST_F(RunKeyTest, OffRemovesOnlyTheProgramsValueAndRepeatsHarmlessly) {
    const wchar_t other[] = L"VelmoraTestNeighbour";
    const wchar_t otherData[] = L"C:\\other.exe";
    // sizeof counts the terminator, so the stored data ends in NUL, which is why the comparison
    // below uses std::size with it.
    writeRunValue(other, REG_SZ, otherData, sizeof(otherData));

    setAutoStart(true);
    ASSERT_TRUE(isAutoStart());
    setAutoStart(false);
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(isAutoStart());
    setAutoStart(false);  // nothing to delete: no change, no complaint
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(isAutoStart());

    // The neighbour must be untouched, including its NUL; it is then deleted so later runs start
    // without it.
    const RunValue o = readRunValue(other);
    EXPECT_EQ(o.status, ERROR_SUCCESS);
    EXPECT_EQ(asText(o), std::wstring(otherData, std::size(otherData)));
    deleteRunValue(other);
}

// A value pointing elsewhere, as after the program moved, still counts as on; switching off and on
// replaces it with this program's path.
TEST_F(RunKeyTest, ValueLeftByAMovedCopyCountsAndIsRewrittenByOffOn) {
    const wchar_t stale[] = L"\"C:\\Old Place\\VelmoraLANMessenger.exe\" /tray";
    // kValue is the program's own value name, so this plants a stale path under it.
    writeRunValue(kValue, REG_SZ, stale, sizeof(stale));
    EXPECT_TRUE(isAutoStart());
    // Only presence counts, whatever the type.
    const DWORD number = 1;
    writeRunValue(kValue, REG_DWORD, &number, sizeof(number));
    EXPECT_TRUE(isAutoStart());

    // Off deletes the value whatever its type; on then writes a fresh REG_SZ.
    setAutoStart(false);
    EXPECT_FALSE(isAutoStart());
    setAutoStart(true);
    const RunValue v = readRunValue();
    ASSERT_EQ(v.status, ERROR_SUCCESS);
    EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ));
    // The rewritten data names this program, not the old place, and ends in its NUL.
    EXPECT_EQ(asText(v), L"\"" + selfPath() + L"\" /tray" + std::wstring(1, L'\0'));
}

// The test above, run by a copy of this program that lives in a folder and
// file whose names hold blanks and letters outside ASCII.
TEST(AutoStartFromFolderWithBlanks, CopyStoresItsOwnQuotedPath) {
    // The folder and the file name both hold blanks, and the folder also holds non-ASCII letters,
    // to test quoting and wide-character paths.
    const std::wstring copy = copyOfSelf(L"Velmora Test Folder \u00e4\u00f6", L"sys tests copy.exe");
    ASSERT_FALSE(copy.empty());
    ASSERT_NE(copy.find(L' '), std::wstring::npos);
    std::string out;
    // The copy runs only the quoted-path test, so selfPath in the child is the copy's path with
    // blanks.
    const int code = runProgram(copy, L"--gtest_filter=RunKeyTest.OnWritesQuotedPathOfThisProgramAsString", out);
    removeCopy(copy);
    EXPECT_EQ(code, 0) << out;
    // A filter that matched nothing would also exit 0, so the summary line proves the one test ran
    // and passed.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

// ---------------------------------------------------------------- firewall

namespace {

// Records the last call of the fake shell function; calls counts the calls and result is what the
// fake returns.
struct ShellCall {
    int calls = 0;
    HWND owner = nullptr;
    std::wstring verb, file, params;
    bool dirNull = false;
    INT show = -1;
    INT_PTR result = 42;
} gShell;

HINSTANCE WINAPI fakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR dir, INT show) {
    ++gShell.calls;
    gShell.owner = owner;
    // Null arguments are recorded as (null) so expectations can tell them from empty strings.
    gShell.verb = verb ? verb : L"(null)";
    gShell.file = file ? file : L"(null)";
    gShell.params = params ? params : L"(null)";
    gShell.dirNull = dir == nullptr;
    gShell.show = show;
    // ShellExecuteW reports its code through the HINSTANCE return, so result is cast into one.
    return reinterpret_cast<HINSTANCE>(gShell.result);
}

const char kAddedText[] = "Firewall rule added.\nOther computers will now appear in the list.";
const char kNotAddedText[] =
    "Firewall rule was not added (admin permission was not given).\n"
    "Right-click 'Firewall_Allow.bat' and choose 'Run as administrator'.";

// SetUp installs the fake through setShellExecuteForTest and keeps the function it returns,
// TearDown puts that back, and each test starts from a reset gShell.
class FirewallTest : public ::testing::Test {
protected:
    void SetUp() override {
        gShell = ShellCall{};
        prev_ = setShellExecuteForTest(&fakeShellExecute);
        // Without WS_VISIBLE the owner window is never shown; it only serves as the owner the
        // calls and boxes must carry.
        owner_ = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        setShellExecuteForTest(prev_);
        ::DestroyWindow(owner_);
    }
    // Runs allowFirewall with the shell call answering result; returns the boxes.
    std::vector<SeenBox> run(INT_PTR result) {
        // The result must be set before allowFirewall runs, since the fake returns it during the
        // call; the watcher exists before the call so it sees that call's boxes.
        gShell.result = result;
        BoxWatcher watch;
        allowFirewall(owner_);
        return watch.seen();
    }
    ShellExecuteFn prev_ = nullptr;
    HWND owner_ = nullptr;
};

}  // namespace

TEST_F(FirewallTest, StartsElevatedHiddenCmdWithTheExactNetshCommands) {
    const auto boxes = run(42);
    ASSERT_EQ(gShell.calls, 1);
    EXPECT_EQ(gShell.owner, owner_);
    EXPECT_EQ(gShell.verb, L"runas");
    EXPECT_EQ(gShell.file, L"cmd.exe");
    EXPECT_TRUE(gShell.dirNull);
    EXPECT_EQ(gShell.show, SW_HIDE);
    const std::string exe = narrow(selfPath());
    // The command deletes any earlier rule with its output and errors sent to nul, then adds three
    // inbound rules: one for this program's path and one each for UDP 50510 and TCP 50511; & makes
    // cmd run each part whatever the one before returned.
    EXPECT_EQ(narrow(gShell.params),
              "/c netsh advfirewall firewall delete rule name=\"Velmora LAN Messenger\" >nul 2>&1 & "
              "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow program=\"" +
                  exe +
                  "\" enable=yes profile=any & "
                  "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow "
                  "protocol=UDP localport=50510 profile=any & "
                  "netsh advfirewall firewall add rule name=\"Velmora LAN Messenger\" dir=in action=allow "
                  "protocol=TCP localport=50511 profile=any");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner_);
}

// 32 is the last failing value and 33 the first success, so this pair of cases pins the boundary.
TEST_F(FirewallTest, OutcomeBoxFollowsTheShellResult) {
    // ShellExecuteW: above 32 is success; 5 is what declining the consent
    // prompt gives, 0 a failure to start.
    struct Case {
        INT_PTR result;
        const char* text;
        SeenBox::Icon icon;
    } cases[] = {
        {5, kNotAddedText, SeenBox::Warning},
        {0, kNotAddedText, SeenBox::Warning},
        {32, kNotAddedText, SeenBox::Warning},
        {33, kAddedText, SeenBox::Information},
    };
    // The fixture is set up once for all cases, so gShell.calls adds up across them and is checked
    // against the case count at the end.
    for (const Case& c : cases) {
        const auto boxes = run(c.result);
        ASSERT_EQ(boxes.size(), 1u) << c.result;
        EXPECT_EQ(boxes[0].title, "Velmora LAN Messenger") << c.result;
        EXPECT_EQ(boxes[0].text, c.text) << c.result;
        EXPECT_TRUE(boxes[0].okOnly) << c.result;
        EXPECT_EQ(boxes[0].icon, c.icon) << c.result;
        EXPECT_EQ(boxes[0].owner, owner_) << c.result;
    }
    EXPECT_EQ(gShell.calls, static_cast<int>(std::size(cases)));
}

// Run only by the copy of this program made below, whose folder name holds
// percent signs: cmd.exe must never see that path.
TEST_F(FirewallTest, DISABLED_PathWithPercentIsNotHandedToCmd) {
    // The test means something only when this program's path holds a percent sign, as in the copy
    // made below.
    ASSERT_NE(selfPath().find(L'%'), std::wstring::npos);
    const auto boxes = run(42);
    // No shell call at all: the warning is shown without cmd.exe ever being started.
    EXPECT_EQ(gShell.calls, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNotAddedText);
    EXPECT_EQ(boxes[0].icon, SeenBox::Warning);
}

TEST(FirewallFromPercentFolder, CopyRefusesAndShowsTheWarning) {
    // The folder name holds a lone percent sign and a %NAME% pair that cmd.exe would expand as a
    // variable.
    const std::wstring copy = copyOfSelf(L"Velmora 100% %OS% test", L"sys tests copy.exe");
    ASSERT_FALSE(copy.empty());
    std::string out;
    // --gtest_also_run_disabled_tests is needed because the DISABLED_ prefix keeps the test out of
    // normal runs.
    const int code = runProgram(
        copy, L"--gtest_also_run_disabled_tests --gtest_filter=FirewallTest.DISABLED_PathWithPercentIsNotHandedToCmd",
        out);
    removeCopy(copy);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

// ---------------------------------------------------------------- resources

namespace {

// The program file to inspect: VELMORA_EXE, else the one built beside this test.
std::wstring programFile() {
    // A set VELMORA_EXE wins; an empty value counts as unset.
    const std::string env = os::getEnv("VELMORA_EXE");
    if (!env.empty()) return widen(env);
    return folderOf(selfPath()) + L"VelmoraLANMessenger.exe";
}

// Loads the program as a data file, so its resources can be read without running its code.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = programFile();
        ASSERT_NE(::GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES) << narrow(path_);
        mod_ = ::LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(mod_, nullptr) << narrow(path_);
    }
    void TearDown() override {
        if (mod_) ::FreeLibrary(mod_);
    }
    // Returns a copy of a resource's bytes, or an empty string when it is missing; FindResourceW
    // takes the name before the type.
    std::string bytes(LPCWSTR type, LPCWSTR name) {
        HRSRC r = ::FindResourceW(mod_, name, type);
        if (!r) return {};
        HGLOBAL g = ::LoadResource(mod_, r);
        const char* p = static_cast<const char*>(::LockResource(g));
        return p ? std::string(p, ::SizeofResource(mod_, r)) : std::string();
    }
    std::wstring path_;
    HMODULE mod_ = nullptr;
};

// Little-endian 16 bits, as resource tables store them: bytes 07 00 give 7.
uint16_t le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
uint32_t le32(const std::string& s, size_t at) { return le16(s, at) | static_cast<uint32_t>(le16(s, at + 2)) << 16; }
// Big-endian, as PNG stores numbers: bytes 00 00 01 00 give 256.
uint32_t be32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Named entries are pushed as all ones, so a named group listed first can never pass as id 2.
BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR lp) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(lp)->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name)
                                                                                   : ~ULONG_PTR(0));
    return TRUE;
}

// The first "<tag ...>" element that contains needle.
std::string elementWith(const std::string& xml, const std::string& tag, const std::string& needle) {
    // Each "<tag" hit is cut at the next '>', and the search resumes one past the hit, so later
    // elements of the same tag are tried in order.
    for (size_t at = xml.find("<" + tag); at != std::string::npos; at = xml.find("<" + tag, at + 1)) {
        const std::string el = xml.substr(at, xml.find('>', at) - at + 1);
        if (el.find(needle) != std::string::npos) return el;
    }
    return {};
}

}  // namespace

// Group 2 must be listed first, since the icon shown for the file comes from the first group.
TEST_F(ResourceTest, IconGroupTwoIsFirstAndHoldsSevenPngSizes) {
    std::vector<ULONG_PTR> groups;
    ::EnumResourceNamesW(mod_, RT_GROUP_ICON, &collectName, reinterpret_cast<LONG_PTR>(&groups));
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0], 2u);

    const std::string dir = bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(2));
    // A group directory is a 6-byte header (reserved 0, type, count) followed by one 14-byte entry
    // per image; seven images give 6 + 98 = 104 bytes.
    ASSERT_GE(dir.size(), 6u);
    EXPECT_EQ(le16(dir, 0), 0);
    EXPECT_EQ(le16(dir, 2), 1);  // icon, not cursor
    const unsigned count = le16(dir, 4);
    ASSERT_EQ(count, 7u);
    ASSERT_EQ(dir.size(), 6u + 14u * count);

    std::set<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        // In each entry, byte 0 is the width, byte 1 the height, offset 6 the bits per pixel, 8
        // the image length and 12 the RT_ICON id.
        const size_t e = 6 + 14 * i;
        // A width or height byte of 0 stands for 256, so the largest size reads as 256 here.
        const unsigned w = static_cast<unsigned char>(dir[e]) ? static_cast<unsigned char>(dir[e]) : 256;
        const unsigned h = static_cast<unsigned char>(dir[e + 1]) ? static_cast<unsigned char>(dir[e + 1]) : 256;
        EXPECT_EQ(w, h);
        EXPECT_EQ(le16(dir, e + 6), 32) << w;  // bits per pixel
        const uint32_t length = le32(dir, e + 8);
        const uint16_t id = le16(dir, e + 12);
        // The id ties the entry to its image resource, whose size must equal the length the entry
        // states.
        const std::string img = bytes(RT_ICON, MAKEINTRESOURCEW(id));
        ASSERT_EQ(img.size(), length) << w;
        // 33 bytes cover the 8-byte signature, the 4-byte chunk length, the IHDR type, its 13 data
        // bytes and the 4-byte checksum.
        ASSERT_GE(img.size(), 33u) << w;
        EXPECT_EQ(img.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << w;
        EXPECT_EQ(img.substr(12, 4), "IHDR") << w;
        // IHDR width and height sit at 16 and 20, big-endian, and must match the size the entry
        // claims.
        EXPECT_EQ(be32(img, 16), w) << w;
        EXPECT_EQ(be32(img, 20), h) << w;
        EXPECT_EQ(static_cast<int>(img[24]), 8) << w;  // 8 bits per channel
        EXPECT_EQ(static_cast<int>(img[25]), 6) << w;  // RGBA
        sizes.insert(w);
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(ResourceTest, ManifestAsksForCommonControlsSixAndNoElevation) {
    // Type 24 is the manifest type, and id 1 is the manifest an executable uses for its own
    // process.
    const std::string xml = bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(xml.empty());
    // The program's own identity is picked by its name, so the dependency's assemblyIdentity
    // element cannot be taken for it.
    const std::string self = elementWith(xml, "assemblyIdentity", "name=\"VelmoraInfotech.LANMessenger\"");
    ASSERT_FALSE(self.empty()) << xml;
    EXPECT_NE(self.find("version=\"1.0.0.0\""), std::string::npos) << self;
    EXPECT_NE(xml.find("<description>Velmora LAN Messenger</description>"), std::string::npos);

    const std::string cc = elementWith(xml, "assemblyIdentity", "name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_FALSE(cc.empty()) << xml;
    EXPECT_NE(cc.find("version=\"6.0.0.0\""), std::string::npos) << cc;
    EXPECT_NE(cc.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << cc;
    // The Common Controls identity must come after a dependentAssembly opening tag, as a
    // dependency rather than the program's own identity.
    EXPECT_LT(xml.find("<dependentAssembly>"), xml.find(cc));

    // Only an element carrying level= counts; the program must run unelevated and without UI
    // access.
    const std::string level = elementWith(xml, "requestedExecutionLevel", "level=");
    EXPECT_NE(level.find("level=\"asInvoker\""), std::string::npos) << level;
    EXPECT_NE(level.find("uiAccess=\"false\""), std::string::npos) << level;

    for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // Windows 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // Windows 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // Windows 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // Windows 10
        EXPECT_FALSE(elementWith(xml, "supportedOS", std::string("Id=\"") + id + "\"").empty()) << id;
    }
}

TEST_F(ResourceTest, VersionInformationNamesTheProgram) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    struct Field {
        const wchar_t* name;
        const char* value;
    } fields[] = {
        {L"ProductName", "Velmora LAN Messenger"},      {L"FileDescription", "Velmora LAN Messenger"},
        {L"CompanyName", "Velmora Infotech"},           {L"OriginalFilename", "VelmoraLANMessenger.exe"},
        {L"FileVersion", "1.0.0.0"},                    {L"ProductVersion", "1.0.0.0"},
    };
    for (const Field& f : fields) {
        wchar_t* text = nullptr;
        // Each string is looked up in the 040904b0 block only; strings stored under another block
        // fail the ASSERT.
        const std::wstring q = std::wstring(L"\\StringFileInfo\\040904b0\\") + f.name;
        ASSERT_TRUE(::VerQueryValueW(info.data(), q.c_str(), reinterpret_cast<void**>(&text), &len)) << f.value;
        EXPECT_EQ(narrow(text), f.value);
    }
}

TEST_F(ResourceTest, ExtractIconFindsTheProgramIcon) {
    // With index -1 ExtractIconW returns the number of icons in the file, which must be 1.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(::ExtractIconW(::GetModuleHandleW(nullptr), path_.c_str(), UINT(-1))), 1u);
    HICON icon = ::ExtractIconW(::GetModuleHandleW(nullptr), path_.c_str(), 0);
    // Values 0 and 1 are not icon handles: 0 means no icon and 1 that the file is not one
    // ExtractIconW reads icons from.
    ASSERT_GT(reinterpret_cast<UINT_PTR>(icon), 1u);
    ICONINFO ii{};
    ASSERT_TRUE(::GetIconInfo(icon, &ii));
    BITMAP bm{};
    ::GetObjectW(ii.hbmColor, sizeof(bm), &bm);
    // ExtractIconW returns the icon at the system's large-icon width; its colour bitmap must have
    // that width and 32 bits per pixel.
    EXPECT_EQ(bm.bmWidth, ::GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // GetIconInfo makes new bitmaps that the caller must delete; the icon itself is destroyed
    // after them.
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
    ::DestroyIcon(icon);
}
