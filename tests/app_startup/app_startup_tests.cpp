// The start-up of the setup program: the decisions of the checks that run before the
// application object exists, and InitInstance with a wizard runner that records the setup
// context it is given.
#include "app/install_app.hpp"
#include "app/startup_checks.hpp"

#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "support/errors.hpp"
#include "support/identity.hpp"
#include "support/instances.hpp"
#include "support/language.hpp"
#include "support/security.hpp"
#include "tests/common/programs_folder.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ovtest::ScratchFolder;

namespace {

// Builds a version record in the form GetVersionExW fills on an NT system, with only major, minor
// and service-pack major set; every other field stays zero.
OSVERSIONINFOEXW Version(DWORD major, DWORD minor, WORD servicePack) {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = servicePack;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    return v;
}

// The path of this test executable, which has no version resource and so serves as an installed
// program whose version cannot be read.
std::wstring OwnPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// The test's own subkey of the Uninstall key, removed with its values at the end.
class TestProductKey {
public:
    // The name differs from the one in the app_context tests and carries the process id, so the
    // two test programs never share a subkey.
    TestProductKey() : name_(L"Vestrilo 1 app_startup test " + std::to_wstring(GetCurrentProcessId())) {}
    // Removes the subkey with every value set during the test, so each fixture test starts with
    // none.
    ~TestProductKey() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, path().c_str()); }
    const std::wstring& name() const { return name_; }
    std::wstring path() const { return std::wstring(ov::UninstallKeyPath) + L"\\" + name_; }

    // The size includes the terminating null, so "2" is stored as 4 bytes.
    void SetString(const wchar_t* value, const std::wstring& text) {
        Set(value, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void SetNumber(const wchar_t* value, DWORD number) { Set(value, REG_DWORD, &number, sizeof number); }

private:
    // Each call opens or creates the subkey anew, so values can be set in any order. A failed
    // create returns through ASSERT_EQ before anything is written.
    void Set(const wchar_t* value, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), bytes);
        RegCloseKey(key);
    }
    std::wstring name_;
};

// What the wizard runner was given.
struct SeenContext {
    // These defaults differ from what a wizard run records in the fresh case (advancedMethod true,
    // language -1), so a wizard that never ran cannot pass those checks.
    int calls = 0;
    InstallState state = InstallState::Fresh;
    int language = -1;
    std::wstring title;
    std::wstring installFolder;
    std::wstring startMenuFolder;
    bool startMenuShortcut = false;
    bool desktopShortcut = false;
    bool advancedMethod = true;
    bool ownsMutex = false;
};
// Global because the runner is a plain function that receives only the application; each test
// resets it before starting.
SeenContext g_seen;

// Copies the context at the moment the wizard would open, including the current language and
// whether the instance mutex is held.
void RecordingWizard(CInstallApp& app) {
    ++g_seen.calls;
    g_seen.state = app.m_installState;
    g_seen.language = ov::GetLanguage();
    // m_pszAppName may be null if no title has been set, and an empty title is then recorded.
    g_seen.title = app.m_pszAppName ? app.m_pszAppName : L"";
    g_seen.installFolder = app.m_installFolder;
    g_seen.startMenuFolder = app.m_startMenuFolder;
    g_seen.startMenuShortcut = app.m_startMenuShortcut;
    g_seen.desktopShortcut = app.m_desktopShortcut;
    g_seen.advancedMethod = app.m_advancedMethod;
    g_seen.ownsMutex = app.m_instanceLock.owned;
}

// A message box of this process as a second thread saw it before answering it.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
};

// Returns the first visible window of the given thread whose class is "#32770", the dialog class
// that message boxes use. Returning FALSE from the callback stops the enumeration at that window.
HWND FindBoxOf(DWORD thread) {
    HWND box = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) -> BOOL CALLBACK {
            wchar_t name[16] = {};
            if (GetClassNameW(window, name, 16) && std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(param) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// The text of the box: its static control that is not the icon.
std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL CALLBACK {
            wchar_t name[16] = {};
            // The style is masked with SS_TYPEMASK because the static type is a value, not a flag.
            // An empty static is skipped, and the enumeration stops at the first static that has
            // text.
            if (GetClassNameW(child, name, 16) && lstrcmpiW(name, L"Static") == 0 &&
                (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                wchar_t buffer[1024] = {};
                GetWindowTextW(child, buffer, 1024);
                if (*buffer) {
                    *reinterpret_cast<std::wstring*>(param) = buffer;
                    return FALSE;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// The outcome of InitInstance and every message box it showed on the way.
struct StartOutcome {
    bool result = true;
    std::vector<SeenBox> boxes;
};

// Formats the boxes for a failure message, for example "1 message box(es); 'Title': 'Text'".
std::string Describe(const std::vector<SeenBox>& boxes) {
    std::string text = std::to_string(boxes.size()) + " message box(es)";
    for (const SeenBox& box : boxes)
        text += "; '" + ovtest::Narrow(box.caption) + "': '" + ovtest::Narrow(box.text) + "'";
    return text;
}

// Runs InitInstance while a second thread watches this thread for message boxes until it
// returns: each box is recorded and answered (OK, else Cancel, else No), so that a box nobody
// expected is reported by the test instead of waiting for a user that never comes.
StartOutcome Start(CInstallApp& app) {
    StartOutcome outcome;
    std::atomic<bool> done{false};
    // Read on this thread before the watcher starts, because InitInstance and every box it shows
    // run on this thread.
    const DWORD thread = GetCurrentThreadId();
    std::thread watcher([&] {
        HWND answered = nullptr;
        while (!done) {
            HWND box = FindBoxOf(thread);
            // answered holds the last box that was clicked, so a box still visible while the
            // posted click is handled is not recorded twice. The watcher polls every 20 ms.
            if (!box || box == answered) {
                Sleep(20);
                continue;
            }
            SeenBox seen;
            wchar_t caption[512] = {};
            GetWindowTextW(box, caption, 512);
            seen.caption = caption;
            seen.text = BoxText(box);
            outcome.boxes.push_back(seen);
            // OK is tried first, then Cancel, then No, so a Yes/No box is answered No.
            const int button = GetDlgItem(box, IDOK) ? IDOK : GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDNO;
            // The click is posted to the box's own thread, which is inside the message box's modal
            // loop, so the watcher does not wait for it to be handled.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            answered = box;
        }
    });
    outcome.result = app.InitInstance() != FALSE;
    // done is set only after InitInstance returns, and the join makes the boxes the watcher
    // recorded visible before the outcome is returned.
    done = true;
    watcher.join();
    return outcome;
}

// The language the start-up chooses without an earlier installation's: the user's among the
// four start-up languages, English for one without a translated interface.
int UserStartupLanguage() {
    // Mirrors the start-up's choice so that the tests need not know the user's locale: the user's
    // language, replaced by English when that language has no translated interface.
    const int user = ov::LanguageFromUser(0xF);
    return ov::HasInterfaceTranslation(user) ? user : ov::LanguageEnglish;
}

std::wstring TitleIn(int language) {
    // The expected title for a language: the string at the start of that language's resource
    // block, made into the application title.
    return ov::MakeApplicationTitle(ov::LoadResourceString(ov::BlockBaseOf(language)), true);
}

} // namespace

// Runs first (declaration order): the process's system check has not run yet.
TEST(InitInstance, RefusesToStartWhenTheSystemCheckDidNotRun) {
    // The refusal can only be observed while no system check has been recorded in this process, so
    // the test skips otherwise.
    if (SystemCheckPassed())
        GTEST_SKIP() << "the system check already ran in this process";
    g_seen = {};
    // Constructed with RecordingWizard so that any wizard call would show in g_seen.calls.
    CInstallApp app(&RecordingWizard);
    const StartOutcome run = Start(app);
    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
    EXPECT_EQ(run.boxes[0].text, ov::SystemErrorText(static_cast<DWORD>(E_UNEXPECTED)));
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_FALSE(app.m_instanceLock.owned) << "refused before taking the instance mutex";
}

// SystemCheckMessage returns null for a pass. A processor without SSE2 is refused on any system,
// and a failed version query (a null record) gets its own message. 5.1 needs service pack 3 and
// 5.2 needs service pack 2, 5.0 is unknown, and 6.0 and later pass.
TEST(SystemCheck, DecisionTable) {
    const OSVERSIONINFOEXW xpSp2 = Version(5, 1, 2), xpSp3 = Version(5, 1, 3), server2003Sp1 = Version(5, 2, 1),
                           server2003Sp2 = Version(5, 2, 2), windows2000 = Version(5, 0, 4), vista = Version(6, 0, 0),
                           seven = Version(6, 1, 1), ten = Version(10, 0, 0);
    struct Case {
        const char* what;
        bool sse2;
        const OSVERSIONINFOEXW* version;
        const wchar_t* message;
    } cases[] = {
        {"no SSE2 on a current system", false, &ten, IncompatibleSystemMessage},
        {"no SSE2 on XP SP3", false, &xpSp3, IncompatibleSystemMessage},
        {"GetVersionEx failed", true, nullptr, VersionQueryFailedMessage},
        {"XP SP2", true, &xpSp2, IncompatibleSystemMessage},
        {"XP SP3", true, &xpSp3, nullptr},
        {"2003 SP1", true, &server2003Sp1, IncompatibleSystemMessage},
        {"2003 SP2", true, &server2003Sp2, nullptr},
        {"Windows 2000", true, &windows2000, UnknownSystemMessage},
        {"Vista", true, &vista, nullptr},
        {"7", true, &seven, nullptr},
        {"10", true, &ten, nullptr},
    };
    for (const Case& c : cases) {
        const wchar_t* message = SystemCheckMessage(c.sse2, c.version);
        EXPECT_EQ(message ? std::wstring(message) : L"(passes)", c.message ? std::wstring(c.message) : L"(passes)")
            << c.what;
    }
    // The refusal text carries English, French and German together, in that order.
    EXPECT_EQ(std::wstring(IncompatibleSystemMessage),
              L"This Version is not compatible with your Configuration.\n\nCette version n'est pas compatible avec "
              L"votre configuration.\n\nDiese Version ist nicht mit Ihrer Konfiguration kompatibel.");
}

TEST(SystemCheck, PassesOnThisSystemAndIsRecorded) {
    RunSystemCheck(); // a failure would end the process with exit code 1
    EXPECT_TRUE(SystemCheckPassed());
}

// ConversionFacetsAvailable holds only when both probes return true. A probe that returns false,
// throws std::bad_cast or is empty makes it return false instead of raising. The call without
// arguments uses the two real probes checked just before.
TEST(ConversionCheck, BothFacetsMustBeObtainable) {
    EXPECT_TRUE(GlobalLocaleFacetPresent());
    EXPECT_TRUE(FileNameFacetPresent());
    EXPECT_TRUE(ConversionFacetsAvailable());
    const FacetProbe present = [] { return true; };
    const FacetProbe missing = [] { return false; };
    const FacetProbe throwing = []() -> bool { throw std::bad_cast(); };
    EXPECT_TRUE(ConversionFacetsAvailable(present, present));
    EXPECT_FALSE(ConversionFacetsAvailable(missing, present));
    EXPECT_FALSE(ConversionFacetsAvailable(present, missing));
    EXPECT_FALSE(ConversionFacetsAvailable(throwing, present));
    EXPECT_FALSE(ConversionFacetsAvailable(present, throwing));
    EXPECT_FALSE(ConversionFacetsAvailable(nullptr, present));
}

// Each test starts after a recorded system check, with administrator rights, with the instance
// mutex free and with g_seen cleared.
class InitInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        RunSystemCheck();
        if (!ov::IsAdministrator())
            GTEST_SKIP() << "the start-up needs administrator rights, which this prefix's user lacks";
        // If this probe lock can take the mutex, no other setup program holds it; otherwise Start
        // would end with the busy box.
        ov::InstanceLock probe(ov::InstanceMutexName());
        ASSERT_TRUE(probe.TryAcquire()) << "another process (a setup program left running?) owns the instance mutex";
        g_seen = {};
    }
    // Resets the process language, which a start-up may have set from an earlier installation's
    // value, so the next test begins from English.
    void TearDown() override { ov::SetLanguage(ov::LanguageEnglish); }
    TestProductKey key;
};

// InitInstance returns FALSE even after the wizard has run; under MFC that ends the program
// without entering the message loop. The unwritten key makes this a fresh installation: both
// shortcuts are proposed, the simple method is chosen and the mutex is held while the wizard runs.
TEST_F(InitInstanceTest, FreshMachineRunsTheWizardWithDefaults) {
    CInstallApp app(&RecordingWizard);
    app.m_productKeyName = key.name(); // never written: no earlier installation
    const StartOutcome run = Start(app);
    EXPECT_FALSE(run.result);
    ASSERT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.state, InstallState::Fresh);
    EXPECT_EQ(g_seen.language, UserStartupLanguage());
    EXPECT_EQ(g_seen.title, TitleIn(UserStartupLanguage()));
    EXPECT_TRUE(g_seen.installFolder.ends_with(L"\\Orvane & Drey\\Vestrilo 1")) << ovtest::Narrow(g_seen.installFolder);
    EXPECT_TRUE(g_seen.startMenuFolder.ends_with(L"\\Orvane & Drey\\Vestrilo 1"))
        << ovtest::Narrow(g_seen.startMenuFolder);
    EXPECT_TRUE(g_seen.startMenuShortcut);
    EXPECT_TRUE(g_seen.desktopShortcut);
    EXPECT_FALSE(g_seen.advancedMethod);
    EXPECT_TRUE(g_seen.ownsMutex);
}

// OvLanguage 0, 2 and 3 select French, German and Spanish. 11 is a translated language but not one
// the start-up accepts, and 4 and 0xFFFFFFFF are ignored, so each of these leaves the user's
// language. The subkey exists with no main program, so every case is a Reinstall.
TEST_F(InitInstanceTest, EarlierInstallationsLanguageZeroToThreeOverridesTheUsersOthersAreIgnored) {
    struct Case {
        DWORD recorded;
        int expected;
    } cases[] = {
        {2, ov::LanguageGerman},    {0, ov::LanguageFrench},
        {3, ov::LanguageSpanish},   {11, UserStartupLanguage()}, // translated, but not one the start-up may take
        {4, UserStartupLanguage()}, {0xFFFFFFFF, UserStartupLanguage()},
    };
    for (const Case& c : cases) {
        g_seen = {};
        // The same fixture key is rewritten in each case, and only OvLanguage changes.
        key.SetNumber(L"OvLanguage", c.recorded);
        CInstallApp app(&RecordingWizard);
        app.m_productKeyName = key.name();
        const StartOutcome run = Start(app);
        EXPECT_FALSE(run.result);
        ASSERT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        ASSERT_EQ(g_seen.calls, 1) << c.recorded;
        EXPECT_EQ(g_seen.language, c.expected) << c.recorded;
        EXPECT_EQ(g_seen.title, TitleIn(c.expected)) << c.recorded;
        EXPECT_EQ(g_seen.state, InstallState::Reinstall) << "recorded, without a main program";
    }
}

TEST_F(InitInstanceTest, LanguageValueOfAnotherTypeIsIgnored) {
    // Stored as REG_SZ: the text "2" is not read as German, because only a REG_DWORD value counts.
    key.SetString(L"OvLanguage", L"2");
    CInstallApp app(&RecordingWizard);
    app.m_productKeyName = key.name();
    const StartOutcome run = Start(app);
    EXPECT_FALSE(run.result);
    ASSERT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.language, UserStartupLanguage());
}

TEST_F(InitInstanceTest, UnreadableVersionOfTheInstalledProgramEndsWithAWarning) {
    // This test program has no version resource.
    key.SetString(L"DisplayIcon", OwnPath() + L",0");
    // The earlier installation is recorded as French, so the warning and its caption appear in
    // that language.
    key.SetNumber(L"OvLanguage", ov::LanguageFrench);
    CInstallApp app(&RecordingWizard);
    app.m_productKeyName = key.name();
    const StartOutcome run = Start(app);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(g_seen.calls, 0) << "no wizard after the warning";
    ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
    EXPECT_EQ(run.boxes[0].caption, TitleIn(ov::LanguageFrench));
    EXPECT_EQ(run.boxes[0].text, L"La version de 'Vestrilo' déjà installée ne peut pas être lue.");
}

TEST_F(InitInstanceTest, EarlierInstallationsFoldersAreProposed) {
    ScratchFolder scratch(L"startup-earlier");
    const std::wstring install = scratch / L"Installed here";
    const ovtest::ProgramsSubfolder menu_folder(L"Vestrilo menu here");
    const std::wstring menu = menu_folder.path();
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ov::InstallJournal journal;
    ov::JournalEntry entry;
    entry.kind = ov::JournalEntryKind::File;
    entry.path = install + L"\\Vestrilo.exe";
    entry.ok = true;
    entry.value = 1;
    journal.current_entries.push_back(entry);
    // The log lies beside the uninstaller named below. That folder has no Vestrilo.exe and there
    // is no DisplayIcon, so there is no main program: the state is Reinstall and the folders come
    // from the log.
    ASSERT_TRUE(ov::WriteLog(journal, install + L"\\Uninstall.ulog", install, menu));
    key.SetString(L"UninstallString", install + L"\\Uninstall.exe");

    CInstallApp app(&RecordingWizard);
    app.m_productKeyName = key.name();
    const StartOutcome run = Start(app);
    EXPECT_FALSE(run.result);
    ASSERT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.state, InstallState::Reinstall);
    EXPECT_EQ(g_seen.installFolder, install);
    EXPECT_EQ(g_seen.startMenuFolder, menu);
    // Taking the folders from the log leaves the shortcut choices at their defaults.
    EXPECT_TRUE(g_seen.startMenuShortcut);
    EXPECT_TRUE(g_seen.desktopShortcut);
}

TEST_F(InitInstanceTest, SecondSetupProgramIsRefusedWithBusy) {
    // Another holder of the instance mutex: a second lock object of this process, taken on
    // another thread (a mutex is owned by a thread).
    std::atomic<int> stage{0};
    // stage is 0 while the holder starts, 1 once it holds the mutex, -1 if it could not take it,
    // and 2 when the main thread lets it go. The holder keeps its lock object alive while stage
    // stays 1.
    std::thread holder([&] {
        ov::InstanceLock other(ov::InstanceMutexName());
        stage = other.TryAcquire() ? 1 : -1;
        while (stage == 1)
            Sleep(10);
    });
    // Waits until the holder has answered, so Start runs only while the other thread holds the
    // mutex.
    while (stage == 0)
        Sleep(10);
    if (stage != 1) {
        holder.join();
        FAIL() << "the second lock could not take the instance mutex";
    }
    CInstallApp app(&RecordingWizard);
    app.m_productKeyName = key.name();
    const StartOutcome run = Start(app);
    // Released only after Start returns, so the whole start-up saw the mutex as taken.
    stage = 2;
    holder.join();
    EXPECT_FALSE(run.result);
    EXPECT_EQ(g_seen.calls, 0);
    ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
    // The refusal shows the system text for ERROR_BUSY, no wizard runs, and this application never
    // owned the mutex.
    EXPECT_EQ(run.boxes[0].text, ov::SystemErrorText(ERROR_BUSY));
    EXPECT_FALSE(app.m_instanceLock.owned);
}
