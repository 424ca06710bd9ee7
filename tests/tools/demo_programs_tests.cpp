// The demo product's main program under Wine: its registration run (exit code -10, the
// document type in HKEY_LOCAL_MACHINE\Software\Classes), its version resource and its window.
// The uninstaller has tests of its own (tests/demo_uninstall).
#include "support/identity.hpp"
#include "tests/tools/run_program.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// Every key this file reads, checks or deletes lies below HKEY_LOCAL_MACHINE\Software\Classes, not
// in the per-user part of the merged HKEY_CLASSES_ROOT view.
const wchar_t kClasses[] = L"Software\\Classes";

// Returns the default (unnamed) REG_SZ value of the key, or "(missing)" when the read fails for
// any reason: no key, another type, or more than 1024 wide characters. A failed read then shows up
// as a readable mismatch in EXPECT_EQ. The size passed in is in bytes, 2048 here.
std::wstring read_default(const std::wstring& subkey) {
    const std::wstring key = std::wstring(kClasses) + L"\\" + subkey;
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

bool key_exists(const std::wstring& subkey) {
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kClasses) + L"\\" + subkey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Deletes both trees that the registration run creates. Each failure is ignored, so the call does
// no harm when the keys are already gone.
void remove_registration() {
    HKEY classes = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClasses, 0, KEY_ALL_ACCESS, &classes) == ERROR_SUCCESS) {
        RegDeleteTreeW(classes, L".vestrilo");
        RegDeleteTreeW(classes, L"Vestrilo.Document");
        RegCloseKey(classes);
    }
}

// Starts `program` with `arguments` (a command-line tail such as L" /Register /Background").
PROCESS_INFORMATION start(const std::wstring& program, const std::wstring& arguments) {
    // The program path is quoted because it may hold blanks, so arguments must begin with a blank
    // or be empty. CreateProcessW may write into the command-line buffer, which is why the string
    // is mutable. On failure the returned handles stay null, and callers assert on that.
    std::wstring command_line = L"\"" + program + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return process;
}

// Waits without a time limit, then closes both handles, so the PROCESS_INFORMATION must not be
// used again afterwards.
DWORD wait_for_exit(PROCESS_INFORMATION& process) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

std::wstring vestrilo() { return ovtest::build_path(VESTRILO_EXE).wstring(); }

class RegistrationRun : public ::testing::Test {
protected:
    // Skips when the prefix already has either key, so the test never deletes a registration it
    // did not make. cleanup_ becomes true only after that check. Google Test still runs TearDown
    // after a skip in SetUp, and in that case it removes nothing.
    void SetUp() override {
        if (key_exists(L".vestrilo") || key_exists(L"Vestrilo.Document"))
            GTEST_SKIP() << "the prefix already has a .vestrilo registration; it is left untouched";
        cleanup_ = true;
    }
    void TearDown() override {
        if (cleanup_)
            remove_registration();
    }
    bool cleanup_ = false;
};

TEST_F(RegistrationRun, RegistersTheDocumentTypeAndExitsWithMinusTen) {
    PROCESS_INFORMATION process = start(vestrilo(), L" /Register /Background");
    ASSERT_NE(process.hProcess, nullptr);
    // An exit code of -10 reads as the DWORD 4294967286, hence the cast.
    EXPECT_EQ(wait_for_exit(process), static_cast<DWORD>(-10));

    EXPECT_EQ(read_default(L".vestrilo"), L"Vestrilo.Document");
    EXPECT_EQ(read_default(L"Vestrilo.Document"), L"Vestrilo Document");
    EXPECT_EQ(read_default(L"Vestrilo.Document\\DefaultIcon"), vestrilo() + L",0");
    EXPECT_EQ(read_default(L"Vestrilo.Document\\shell\\open\\command"), L"\"" + vestrilo() + L"\" \"%1\"");
    // The merged view of HKEY_CLASSES_ROOT shows it too, which is what the shell reads.
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L".vestrilo", nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"Vestrilo.Document");

    // After /Unregister both keys are gone, so TearDown finds nothing left to remove.
    process = start(vestrilo(), L" /Unregister");
    ASSERT_NE(process.hProcess, nullptr);
    EXPECT_EQ(wait_for_exit(process), 0u);
    EXPECT_FALSE(key_exists(L".vestrilo"));
    EXPECT_FALSE(key_exists(L"Vestrilo.Document"));
}

// The setup program reads the installed main program's whole version resource to decide between
// reinstallation and update: every item must be there, and the number must be the one the setup
// program installs (1.22.0.1), so that running the setup again offers a reinstallation.
TEST(DemoPrograms, MainProgramCarriesTheFullVersionResourceOfTheRelease) {
    const std::wstring path = vestrilo();
    ov::VersionInfo info;
    ASSERT_TRUE(ov::ReadVersionInfo(info, path.c_str()));
    EXPECT_EQ(info.version_number, (std::uint64_t(1) << 48) | (std::uint64_t(22) << 32) | 1u);
    EXPECT_EQ(info.name, L"Vestrilo");
    EXPECT_EQ(info.display_text, L"Vestrilo 1.22");
    EXPECT_FALSE(info.copyright.empty());
}

struct window_case {
    std::wstring (*program)();
    const wchar_t* window_class;
    const wchar_t* title;
};

TEST(DemoPrograms, MainProgramShowsItsWindowAndClosesCleanly) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display for Wine's windows (the Wine session script provides one)";
    const window_case cases[] = {{vestrilo, L"VestriloMainWindow", L"Vestrilo 1.22"}};
    for (const window_case& c : cases) {
        PROCESS_INFORMATION process = start(c.program(), L"");
        ASSERT_NE(process.hProcess, nullptr);
        // Waits up to 30 s for the process to become idle. It then polls for the window class 300
        // times, 100 ms apart, about 30 s more, because the window may appear later.
        WaitForInputIdle(process.hProcess, 30000);
        HWND window = nullptr;
        for (int attempt = 0; attempt < 300 && !window; ++attempt) {
            window = FindWindowW(c.window_class, nullptr);
            if (!window)
                Sleep(100);
        }
        ASSERT_NE(window, nullptr) << "no window of class " << ovtest::u8(c.window_class);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // Checking the owner ties the window found by its class to this process rather than to
        // another instance left running.
        EXPECT_EQ(owner, process.dwProcessId);
        wchar_t title[128] = {};
        GetWindowTextW(window, title, 128);
        EXPECT_STREQ(title, c.title);
        EXPECT_TRUE(IsWindowVisible(window));
        // Closing the window with WM_CLOSE must end the process with exit code 0.
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(wait_for_exit(process), 0u);
    }
}

} // namespace
