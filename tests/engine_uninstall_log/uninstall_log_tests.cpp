// The uninstall log against the real file system of the Wine prefix: the written file byte for
// byte, reading it back, the merge with a previous log, damaged and cut logs, SamePath.
#include "engine/uninstall_log.hpp"

#include "support/identity.hpp"
#include "tests/common/tampered_log.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

using namespace ov;
using ovtest::PathExists;
using ovtest::ReadWholeFile;
using ovtest::ScratchFolder;
using ovtest::WriteFileWithAttributes;

namespace {

// The file as the installer writes it: byte order mark, then UTF-16 little-endian.
std::string Utf16File(const std::wstring& text, bool mark = true) {
    // With mark false the bytes can be searched for inside a written file, where the mark appears
    // only at the start.
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (const wchar_t unit : text) {
        // Low byte first: L'A' (0x0041) becomes 0x41, 0x00. Only the low 16 bits of each unit are
        // written.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The file cut one byte short: it ends inside a UTF-16 code unit.
std::string WithoutLastByte(std::string bytes) {
    // The string must not be empty, since pop_back on an empty string is undefined.
    bytes.pop_back();
    return bytes;
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. Replacing "App" by "AppX" in "App\App" gives "AppX\AppX".
    for (std::size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    // Returns an empty string when the folder cannot be found, and callers check for that.
    return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? path : L"";
}

// The defaults give an ok entry with value -1, which the log line writes as ff after the kind: a
// Directory becomes "00ff".
JournalEntry Entry(JournalEntryKind kind, std::wstring path, bool ok = true, int value = -1) {
    JournalEntry entry;
    entry.kind = kind;
    entry.path = std::move(path);
    entry.ok = ok;
    entry.value = value;
    return entry;
}

std::vector<std::wstring> Paths(const std::list<JournalEntry>& entries) {
    std::vector<std::wstring> paths;
    // Keeps the list order, so comparisons check order as well as content.
    for (const auto& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

// The log of a first installation with the default folders, where the archive holds the
// uninstaller, the main program and one sample file, both start-menu shortcuts are made, no
// desktop shortcut, and the registration run succeeds.
const wchar_t kExampleLog[] =
    L"// Uninstall Log File v1\r\n"
    L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
    L"// Install Vestrilo 1.22\r\n"
    L"// Install Path : C:\\Program Files\\Orvane & Drey\\Vestrilo 1\r\n"
    L"// Shortcut Path : C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane & Drey\\Vestrilo 1\r\n"
    L"// ---------------------------------------------------------------------------------------------\r\n"
    L"0000:00ff:1 -- C:\\Program Files\\Orvane & Drey\r\n"
    L"0001:00ff:1 -- C:\\Program Files\\Orvane & Drey\\Vestrilo 1\r\n"
    L"0002:0102:1 -- C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Uninstall.exe\r\n"
    L"0003:0101:1 -- C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Vestrilo.exe\r\n"
    L"0004:00ff:1 -- C:\\Users\\Public\\Desktop\\Vestrilo Examples\r\n"
    L"0005:0104:1 -- C:\\Users\\Public\\Desktop\\Vestrilo Examples\\Example_1.vsx\r\n"
    L"0006:00ff:1 -- C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane & Drey\r\n"
    L"0007:00ff:1 -- C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane & Drey\\Vestrilo 1\r\n"
    L"0008:02ff:1 -- C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane & Drey\\Vestrilo 1\\Vestrilo "
    L"1.22.lnk\r\n"
    L"0009:03ff:1 -- C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane & Drey\\Vestrilo "
    L"1\\Uninstall Vestrilo.lnk\r\n"
    L"0010:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vestrilo 1\r\n"
    L"0011:06ff:1 -- HKEY_CLASSES_ROOT\\...\r\n";

// The folders of the example on some machine.
struct ExampleFolders {
    // The defaults are the folders written in kExampleLog, so ExpectedLog replaces nothing while
    // they stay unchanged.
    std::wstring program_files = L"C:\\Program Files";
    std::wstring desktop = L"C:\\Users\\Public\\Desktop";
    std::wstring programs = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

    std::wstring Install() const { return program_files + L"\\Orvane & Drey\\Vestrilo 1"; }
    std::wstring Shortcuts() const { return programs + L"\\Orvane & Drey\\Vestrilo 1"; }

    // The example's journal, as the installation records it (the registry entries' paths are
    // still empty; WriteLog fills them in).
    void Record(InstallJournal& journal) const {
        // Entries are pushed in the order of kExampleLog's lines, because each line's index comes
        // from its position. The values 2, 1 and 4 give the fields 0102, 0101 and 0104.
        const std::wstring maker = program_files + L"\\Orvane & Drey";
        const std::wstring samples = desktop + L"\\Vestrilo Examples";
        auto& e = journal.current_entries;
        e.push_back(Entry(JournalEntryKind::Directory, maker));
        e.push_back(Entry(JournalEntryKind::Directory, Install()));
        e.push_back(Entry(JournalEntryKind::File, Install() + L"\\Uninstall.exe", true, 2));
        e.push_back(Entry(JournalEntryKind::File, Install() + L"\\Vestrilo.exe", true, 1));
        e.push_back(Entry(JournalEntryKind::Directory, samples));
        e.push_back(Entry(JournalEntryKind::File, samples + L"\\Example_1.vsx", true, 4));
        e.push_back(Entry(JournalEntryKind::Directory, programs + L"\\Orvane & Drey"));
        e.push_back(Entry(JournalEntryKind::Directory, Shortcuts()));
        e.push_back(Entry(JournalEntryKind::ProgramShortcut, Shortcuts() + L"\\Vestrilo 1.22.lnk"));
        e.push_back(Entry(JournalEntryKind::UninstallShortcut, Shortcuts() + L"\\Uninstall Vestrilo.lnk"));
        // The key's line ends with key_name, so the byte-for-byte test relies on
        // GetUninstallKeyName returning the name in the example's key line.
        JournalEntry key = Entry(JournalEntryKind::UninstallKey, L"");
        key.key_name = GetUninstallKeyName();
        e.push_back(key);
        e.push_back(Entry(JournalEntryKind::Registration, L""));
    }

    // The example file with these folders in place of the example's.
    std::wstring ExpectedLog() const {
        const ExampleFolders original;
        std::wstring text = kExampleLog;
        const std::wstring dashes = L"// " + std::wstring(93, L'-') + L"\r\n";
        // The dash line is as long as "Shortcut Path : " (16 characters) plus the shortcut folder.
        // In the example that is 16 + 77 = 93 dashes, so other folders need a new length.
        text = Replace(text, dashes, L"// " + std::wstring(16 + Shortcuts().size(), L'-') + L"\r\n");
        text = Replace(text, original.program_files, program_files);
        text = Replace(text, original.desktop, desktop);
        text = Replace(text, original.programs, programs);
        return text;
    }
};

// Creates the missing folders of `path` and removes them again, deepest first.
class MadeFolders {
public:
    explicit MadeFolders(const std::wstring& path) {
        // The search starts after the third character, so the root "C:\" is never created. For
        // "C:\A\B" it tries "C:\A" and then "C:\A\B", because substr with npos gives the whole
        // path.
        for (std::size_t at = path.find(L'\\', 3);; at = path.find(L'\\', at + 1)) {
            const std::wstring part = path.substr(0, at);
            // Only folders this object created are recorded, so the destructor never removes a
            // folder that existed before.
            if (!PathIsDirectoryW(part.c_str()) && CreateDirectoryW(part.c_str(), nullptr)) {
                made_.push_back(part);
            }
            if (at == std::wstring::npos) {
                break;
            }
        }
    }
    // Folders are removed deepest first because RemoveDirectoryW removes only empty folders. A
    // folder that still holds files stays in place.
    ~MadeFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            RemoveDirectoryW(it->c_str());
        }
    }

private:
    std::vector<std::wstring> made_;
};

} // namespace

TEST(WriteLog, ReproducesTheExampleFileByteForByte) {
    ScratchFolder scratch(L"ulog-example");
    const std::wstring log = scratch / L"Uninstall.ulog";
    const ExampleFolders example;
    InstallJournal journal;
    example.Record(journal);

    // The journal has no previous entries, so the file holds only the example's lines. The
    // comparison covers every byte, including the byte order mark and the \r\n line ends.
    ASSERT_TRUE(WriteLog(journal, log, example.Install(), example.Shortcuts()));
    EXPECT_EQ(ReadWholeFile(log), Utf16File(kExampleLog));
}

// Uses the prefix's own special folders, so the paths and the dash line's length differ from the
// example's, and ExpectedLog rebuilds the expected text.
TEST(WriteLog, WritesThePrefixsOwnFoldersReadOnlyAndReadsThemBack) {
    ExampleFolders here;
    here.program_files = SpecialFolder(CSIDL_PROGRAM_FILES);
    here.desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    here.programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(here.program_files.empty() || here.desktop.empty() || here.programs.empty());

    ScratchFolder scratch(L"ulog-prefix");
    const std::wstring log = scratch / L"Uninstall.ulog";
    InstallJournal journal;
    here.Record(journal);
    // Two backups the installation took; writing the log deletes them.
    const std::wstring backups[] = {scratch / L"ov1.tmp", scratch / L"ov2.tmp"};
    ASSERT_TRUE(WriteFileWithAttributes(backups[0], "old program", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileWithAttributes(backups[1], "old link"));
    // In Record's order, entry 3 is the main program file and entry 8 the program shortcut. Each
    // gets a backup that WriteLog must delete and clear; the first backup is read-only.
    std::next(journal.current_entries.begin(), 3)->backup = backups[0];
    std::next(journal.current_entries.begin(), 8)->backup = backups[1];

    ASSERT_TRUE(WriteLog(journal, log, here.Install(), here.Shortcuts()));
    EXPECT_EQ(ReadWholeFile(log), Utf16File(here.ExpectedLog()));
    const DWORD attributes = GetFileAttributesW(log.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    for (const auto& backup : backups) {
        EXPECT_FALSE(PathExists(backup));
    }
    for (const auto& entry : journal.current_entries) {
        EXPECT_TRUE(entry.backup.empty());
    }
    // The registration entry, last in the journal, carries RegistrationLogPath after writing,
    // although it was recorded with an empty path.
    EXPECT_EQ(journal.current_entries.back().path, RegistrationLogPath);

    // Read back while the two folders exist, so that they are proposed again.
    // The log lies in the installation folder, where the installation writes it.
    MadeFolders install(here.Install());
    // Locals are destroyed in reverse order, so remove_copy deletes the copied log before these
    // objects remove the folders; otherwise the install folder would not be empty.
    MadeFolders shortcuts(here.Shortcuts());
    const std::wstring installed_log = here.Install() + L"\\Uninstall.ulog";
    ASSERT_TRUE(CopyFileW(log.c_str(), installed_log.c_str(), FALSE));
    struct RemovedAtEnd {
        std::wstring path;
        ~RemovedAtEnd() {
            // CopyFileW carries the read-only attribute over to the copy, so it is cleared before
            // deleting.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } remove_copy{installed_log};
    InstallJournal next;
    ReadLog(next, installed_log.c_str());
    EXPECT_EQ(next.previous_product_title, L"Vestrilo 1.22");
    EXPECT_EQ(next.previous_install_folder, here.Install());
    EXPECT_EQ(next.previous_shortcut_folder, here.Shortcuts());
    ASSERT_EQ(next.previous_entries.size(), journal.current_entries.size());
    auto written = journal.current_entries.begin();
    for (const auto& read : next.previous_entries) {
        EXPECT_EQ(read.kind, written->kind);
        EXPECT_EQ(read.value, written->value);
        EXPECT_EQ(read.ok, written->ok);
        const bool registry =
            read.kind == JournalEntryKind::UninstallKey || read.kind == JournalEntryKind::Registration;
        // Entries come back in the order written. Registry entries read back with empty paths,
        // although the file holds the key path and the registration path.
        EXPECT_EQ(read.path, registry ? L"" : written->path);
        EXPECT_TRUE(read.backup.empty());
        ++written;
    }
}

TEST(WriteLog, LeavesTheLogReadOnlyArchiveAndNotContentIndexed) {
    ScratchFolder scratch(L"ulog-attributes");
    const std::wstring log = scratch / L"Uninstall.ulog";
    InstallJournal journal;
    // An empty journal still produces a file, so the attributes can be checked.
    ASSERT_TRUE(WriteLog(journal, log, L"C:\\A", L"C:\\B"));
    const DWORD attributes = GetFileAttributesW(log.c_str());
    // Masks all but these five bits; the indexing bit is checked separately below.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Does this file system keep the indexing attribute at all?
    const std::wstring probe = scratch / L"probe";
    // A separate probe file shows whether the file system keeps the bit. Where it does not, the
    // log's check is skipped rather than failed.
    ASSERT_TRUE(WriteFileWithAttributes(probe, "p", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    if (!(GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) {
        GTEST_SKIP() << "the file system (Wine) does not keep FILE_ATTRIBUTE_NOT_CONTENT_INDEXED";
    }
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

TEST(WriteLog, AllFourFieldsOfAnEntryLine) {
    struct Case {
        JournalEntryKind kind;
        int value;
        bool ok;
        std::size_t index;
        const wchar_t* line;
    } cases[] = {
        {JournalEntryKind::Directory, -1, true, 0, L"0000:00ff:1 -- P"},
        {JournalEntryKind::File, 0, false, 7, L"0007:0100:0 -- P"},
        {JournalEntryKind::File, 5, true, 12345, L"12345:0105:1 -- P"},
        {JournalEntryKind::DesktopShortcut, -1, false, 10, L"0010:04ff:0 -- P"},
        {JournalEntryKind::Registration, -1, true, 999, L"0999:06ff:1 -- P"},
    };
    for (const auto& c : cases) {
        // The index is zero-padded to four digits but never cut, so 12345 keeps five. Two hex
        // digits of kind follow, then two of value with -1 as ff: File with 5 gives 0105, and
        // Registration gives 06ff. The last field is 1 or 0 for ok.
        EXPECT_EQ(FormatLogEntryLine(c.index, Entry(c.kind, L"P", c.ok, c.value)), c.line);
    }
}

TEST(WriteLog, MergesThePreviousLogAndCarriesTheTitleBeforeItsUpdatePart) {
    ScratchFolder scratch(L"ulog-merge");
    const std::wstring app = scratch / L"App";
    ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(app + L"\\Both.exe", "x"));
    const std::wstring log = app + L"\\Uninstall.ulog";
    // The previous installation's log: an update of 1.20 to 1.21.
    const std::wstring previous =
        L"// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21 -- Update (Vestrilo 1.20)\r\n"
        L"// Install Path : " +
        app +
        L"\r\n// Shortcut Path : C:\\Nowhere\\x\r\n// -----\r\n"
        L"0000:00ff:1 -- " +
        app +
        L"\r\n"
        L"0001:0100:1 -- " +
        app +
        L"\\Only old.dat\r\n"
        L"0002:0101:0 -- " +
        app +
        L"\\Both.exe\r\n"
        L"0003:0100:1 -- " +
        scratch.path() +
        L"\\Gone\\Missing.txt\r\n"
        L"0004:02ff:1 -- C:\\Nowhere\\x\\Old.lnk\r\n"
        L"0005:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vestrilo 1\r\n";
    // The previous log is read-only, as the installer leaves it, so WriteLog has to replace a
    // read-only file.
    ASSERT_TRUE(WriteFileWithAttributes(log, Utf16File(previous), FILE_ATTRIBUTE_READONLY));

    InstallJournal journal;
    ReadLog(journal, log.c_str());
    // Only the part before " -- Update" is taken as the title, so the 1.20 in the update part is
    // dropped.
    EXPECT_EQ(journal.previous_product_title, L"Vestrilo 1.21");
    EXPECT_EQ(journal.previous_install_folder, app);
    EXPECT_EQ(journal.previous_shortcut_folder, L""); // not in a Programs folder
    // The file beside the installation folder and the link outside the Programs folders are
    // not the product's: they are dropped.
    ASSERT_EQ(journal.previous_entries.size(), 4u);

    // This run: the same folder and program (named differently, the same file), a file in a
    // folder that does not exist written in another case, a new file, a new Uninstall key.
    auto& e = journal.current_entries;
    // Each current entry names an old one in a different spelling (a trailing "\.\", another
    // letter case, a ".." step). Matching them therefore goes by path identity, not by text.
    e.push_back(Entry(JournalEntryKind::Directory, app + L"\\.\\"));
    e.push_back(Entry(JournalEntryKind::File, Replace(app, L"\\App", L"\\app") + L"\\BOTH.EXE", true, 1));
    // The Gone folder does not exist, so this match has to come from the normalised name with case
    // ignored.
    e.push_back(Entry(JournalEntryKind::File, scratch.path() + L"\\gone\\..\\Gone\\MISSING.txt", true, 0));
    e.push_back(Entry(JournalEntryKind::File, app + L"\\New.dll", true, 0));
    JournalEntry key = Entry(JournalEntryKind::UninstallKey, L"");
    key.key_name = L"Vestrilo 1";
    e.push_back(key);

    ASSERT_TRUE(WriteLog(journal, log, app, L"C:\\Menu"));
    // WriteLog consumes previous_entries and merges them into current_entries.
    EXPECT_TRUE(journal.previous_entries.empty());
    // The one old entry with no current match comes first. Each matched pair keeps the current
    // entry in its own spelling, and the key's path becomes UninstallKeyLogPrefix plus key_name.
    const std::vector<std::wstring> expected = {
        app + L"\\Only old.dat",
        app + L"\\.\\",
        Replace(app, L"\\App", L"\\app") + L"\\BOTH.EXE",
        scratch.path() + L"\\gone\\..\\Gone\\MISSING.txt",
        app + L"\\New.dll",
        std::wstring(UninstallKeyLogPrefix) + L"Vestrilo 1",
    };
    EXPECT_EQ(Paths(journal.current_entries), expected);

    const std::string file = ReadWholeFile(log);
    const std::wstring title = L"// Install Vestrilo 1.22 -- Update (Vestrilo 1.21)\r\n";
    // Searched without a mark because the title lies in the middle of the file. The new title
    // carries the old title "1.21" in its update part.
    EXPECT_NE(file.find(Utf16File(title, false)), std::string::npos);
    // The merged BOTH.EXE line is third, so its index is 0002. The old line had ok 0 and the new
    // entry's ok 1 wins.
    const std::wstring both = L"\r\n0002:0101:1 -- " + Replace(app, L"\\App", L"\\app") + L"\\BOTH.EXE\r\n";
    EXPECT_NE(file.find(Utf16File(both, false)), std::string::npos);
    // find and rfind agree only when "05ff" occurs once, so the old and new key lines became one.
    EXPECT_EQ(file.find(Utf16File(L"05ff", false)), file.rfind(Utf16File(L"05ff", false))); // one key entry
}

TEST(WriteLog, ASecondWriteInTheSameProcessHasNoPreviousEntriesLeft) {
    ScratchFolder scratch(L"ulog-twice");
    const std::wstring log = scratch / L"Uninstall.ulog";
    InstallJournal journal;
    journal.previous_entries.push_back(Entry(JournalEntryKind::File, L"C:\\Old\\a.txt", true, 0));
    journal.current_entries.push_back(Entry(JournalEntryKind::File, L"C:\\New\\b.txt", true, 0));
    ASSERT_TRUE(WriteLog(journal, log, L"C:\\New", L"C:\\Menu"));
    // The first write already emptied previous_entries, so the second write adds nothing and only
    // replaces the now read-only file.
    ASSERT_TRUE(WriteLog(journal, log, L"C:\\New", L"C:\\Menu")); // the read-only log is rewritten
    EXPECT_EQ(ReadLogFile(log).entries.size(), 2u);
}

TEST(WriteLog, KeepsAPreviousLogItCannotReadInFull) {
    ScratchFolder scratch(L"ulog-damaged");
    const std::wstring log = scratch / L"Uninstall.ulog";
    const std::string header = Utf16File(L"// Uninstall Log File v1\r\n// w\r\n// Install V\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"cut in half a code unit",
         WithoutLastByte(header + Utf16File(L"0000:0100:1 -- C:\\a\r\n0001:0100:1 -- C:\\b.t", false)), true},
        {"unknown format version", Utf16File(L"// Uninstall Log File v2\r\n0000:0100:1 -- C:\\a\r\n"), true},
        {"kind 7", header + Utf16File(L"0000:0700:1 -- C:\\a\r\n", false), true},
        {"not a log at all", std::string("MZ\x90\0\x03", 5), true},
        {"complete log", header + Utf16File(L"0000:0100:1 -- C:\\a\r\n", false), false},
        {"complete log without final line end", header + Utf16File(L"0000:0100:1 -- C:\\a", false), false},
        {"ANSI log without final line end", "// Uninstall Log File v1\r\n// w\r\n// Install V\r\n0000:0100:1 -- C:\\a",
         false},
    };
    int kept = 0;
    // Each kept log is copied beside the new one as ".damaged", then ".damaged.2", ".damaged.3"
    // and so on, and the copy's name is appended to the journal as a file entry.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileWithAttributes(log, c.bytes, FILE_ATTRIBUTE_READONLY)) << c.what;
        InstallJournal journal;
        journal.current_entries.push_back(Entry(JournalEntryKind::File, L"C:\\New\\b.txt", true, 0));
        // ReadLog is not called here, so previous_entries stays empty and no old entry is merged.
        EXPECT_TRUE(WriteLog(journal, log, L"C:\\New", L"C:\\Menu")) << c.what;
        const LogContents written = ReadLogFile(log);
        EXPECT_EQ(written.stop, LogStop::EndOfFile) << c.what;
        // Two entries when the old log is kept: the new file and the copy. One otherwise: a
        // complete old log, with or without its last line end, in UTF-16 or ANSI, is replaced
        // without a copy.
        ASSERT_EQ(written.entries.size(), c.kept ? 2u : 1u) << c.what;
        if (c.kept) {
            ++kept;
            // The first kept case gives "Uninstall.ulog.damaged" and the second
            // "Uninstall.ulog.damaged.2", so four kept cases end at ".damaged.4".
            const std::wstring name = log + L".damaged" + (kept > 1 ? L"." + std::to_wstring(kept) : L"");
            ASSERT_TRUE(PathExists(name)) << c.what;
            EXPECT_EQ(ReadWholeFile(name), c.bytes) << c.what;
            // The kept copy is the newest entry of the new log: an ordinary file, made, that an
            // uninstallation removes with the rest.
            const LogEntryLine& entry = written.entries.back();
            EXPECT_EQ(entry.kind, int(JournalEntryKind::File)) << c.what;
            EXPECT_EQ(entry.value, 0) << c.what;
            EXPECT_TRUE(entry.ok) << c.what;
            EXPECT_EQ(std::wstring(entry.path.begin(), entry.path.end()), name) << c.what;
            EXPECT_EQ(journal.current_entries.back().path, name) << c.what;
        }
        // The next number must not exist, so each damaged log makes exactly one copy.
        EXPECT_FALSE(PathExists(log + L".damaged." + std::to_wstring(kept + 1))) << c.what;
    }
}

TEST(WriteLog, FailsWhenTheFileCannotBeCreatedAndStillMergesAndDeletesBackups) {
    ScratchFolder scratch(L"ulog-fail");
    const std::wstring backup = scratch / L"ov3.tmp";
    ASSERT_TRUE(WriteFileWithAttributes(backup, "old"));
    const std::wstring locked = scratch / L"Locked.ulog";
    // Opened with no sharing and held, so WriteLog cannot open this file while the loop runs.
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::wstring targets[] = {scratch / L"No such folder\\Uninstall.ulog", locked};
    for (const auto& target : targets) {
        InstallJournal journal;
        journal.previous_entries.push_back(Entry(JournalEntryKind::File, L"C:\\Old\\a.txt", true, 0));
        journal.current_entries.push_back(Entry(JournalEntryKind::File, L"C:\\New\\b.txt", true, 0));
        journal.current_entries.back().backup = backup;
        // WriteLog fails for both targets, yet it has already merged the entries and deleted the
        // backup, as the checks below show.
        EXPECT_FALSE(WriteLog(journal, target, L"C:\\New", L"C:\\Menu"));
        EXPECT_EQ(journal.current_entries.size(), 2u);
        EXPECT_TRUE(journal.previous_entries.empty());
        EXPECT_TRUE(journal.current_entries.back().backup.empty());
        EXPECT_FALSE(PathExists(backup));
        // The backup is recreated for the next target.
        ASSERT_TRUE(WriteFileWithAttributes(backup, "old"));
    }
    CloseHandle(holder);
    // The held file is still empty: WriteLog neither wrote into it nor replaced it.
    EXPECT_EQ(ReadWholeFile(locked), ""); // untouched
}

TEST(ReadLog, EndsQuietlyAtDamageAndKeepsWhatCameBefore) {
    ScratchFolder scratch(L"ulog-read");
    const std::wstring log = scratch / L"Uninstall.ulog";
    const std::wstring header = L"// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n// Install Path : " +
                                scratch.path() + L"\r\n// Shortcut Path : " + scratch.path() + L"\r\n// --\r\n";
    const std::wstring a = scratch.path() + L"\\";
    const std::wstring first = L"0000:0101:1 -- " + a + L"first.exe\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        const wchar_t* title;
    } cases[] = {
        {"whole", Utf16File(header + first + L"0001:0100:0 -- " + a + L"b\r\n"), 2, L"Vestrilo 1.21"},
        {"kind 7", Utf16File(header + first + L"0001:07ff:1 -- C:\\x\r\n" + first), 1, L"Vestrilo 1.21"},
        {"last entry without line end", Utf16File(header + first + L"0001:0100:1 -- " + a + L"lon"), 2,
         L"Vestrilo 1.21"},
        {"cut inside the last entry's code unit",
         WithoutLastByte(Utf16File(header + first + L"0001:0100:1 -- " + a + L"lon")), 1, L"Vestrilo 1.21"},
        {"cut in half a code unit", WithoutLastByte(Utf16File(header + first)), 0, L"Vestrilo 1.21"},
        {"version 2", Utf16File(Replace(header, L"File v1", L"File v2") + first), 0, L""},
        {"first line not the version", Utf16File(L"// Log\r\n" + header + first), 0, L""},
        {"over-long line", Utf16File(header + first + L"0001:0100:1 -- C:\\" + std::wstring(700, L'x') + L"\r\n"), 1,
         L"Vestrilo 1.21"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileWithAttributes(log, c.bytes, FILE_ATTRIBUTE_READONLY)) << c.what;
        InstallJournal journal;
        // A stale folder is set first, so each case shows whether ReadLog set the folder or
        // cleared it.
        journal.previous_install_folder = L"stale";
        // Reading stops at the first bad line and keeps what came before. A kind of 7 or an
        // over-long line keeps one entry, and a final entry cut inside a code unit is dropped. A
        // last entry without a line end is kept.
        ReadLog(journal, log.c_str());
        EXPECT_EQ(journal.previous_entries.size(), c.entries) << c.what;
        EXPECT_EQ(journal.previous_product_title, c.title) << c.what;
        if (c.entries != 0) {
            ASSERT_FALSE(journal.previous_entries.empty()) << c.what;
            EXPECT_EQ(journal.previous_entries.front().path, a + L"first.exe") << c.what;
            EXPECT_EQ(journal.previous_install_folder, scratch.path()) << c.what;
        } else if (*c.title == 0) {
            EXPECT_EQ(journal.previous_install_folder, L"") << c.what;
        }
    }
}

TEST(ReadLog, AShortcutThatWasNeverMadeDoesNotEndTheReading) {
    // The program shortcut failed: its entry has no path and ok 0. What follows it in the log
    // is still read, and the next installation does not take the log for a damaged one.
    ScratchFolder scratch(L"ulog-failed-shortcut");
    const std::wstring log = scratch / L"Uninstall.ulog";
    const std::wstring program = scratch / L"Vestrilo.exe";
    const std::wstring desktop_link = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Vestrilo 1.22.lnk";
    InstallJournal journal;
    journal.current_entries.push_back(Entry(JournalEntryKind::File, program, true, 1));
    // A failed shortcut entry has no path and ok false. Writing it must not produce a line that
    // the reader takes for damage.
    journal.current_entries.push_back(Entry(JournalEntryKind::ProgramShortcut, L"", false));
    journal.current_entries.push_back(Entry(JournalEntryKind::DesktopShortcut, desktop_link));
    JournalEntry key = Entry(JournalEntryKind::UninstallKey, L"");
    key.key_name = L"Vestrilo 1";
    journal.current_entries.push_back(key);
    journal.current_entries.push_back(Entry(JournalEntryKind::Registration, L""));
    ASSERT_TRUE(WriteLog(journal, log, scratch.path(), L"C:\\Menu"));
    // The failed shortcut is written at index 0001 as 02ff with ok 0 and nothing after "-- ", and
    // the desktop link follows at 0002.
    EXPECT_NE(ReadWholeFile(log).find(Utf16File(L"\r\n0001:02ff:0 -- \r\n0002:04ff:1 -- ", false)), std::string::npos);

    InstallJournal next;
    ReadLog(next, log.c_str());
    // All five entries come back, including the empty-path line, and the desktop link after it.
    ASSERT_EQ(next.previous_entries.size(), 5u);
    const auto shortcut = std::next(next.previous_entries.begin());
    EXPECT_EQ(shortcut->kind, JournalEntryKind::ProgramShortcut);
    EXPECT_FALSE(shortcut->ok);
    EXPECT_EQ(shortcut->path, L"");
    EXPECT_EQ(std::next(shortcut)->path, desktop_link);

    // The next installation rewrites the log in place; nothing is set aside.
    next.current_entries.push_back(Entry(JournalEntryKind::File, program, true, 1));
    ASSERT_TRUE(WriteLog(next, log, scratch.path(), L"C:\\Menu"));
    EXPECT_FALSE(PathExists(log + L".damaged"));
    // The new file matches the old program entry, so merging keeps five entries rather than six.
    EXPECT_EQ(ReadLogFile(log).entries.size(), 5u);
}

TEST(ReadLog, ReadingALogReplacesWhatAnEarlierReadingTook) {
    ScratchFolder scratch(L"ulog-reread");
    const std::wstring first = scratch / L"First.ulog";
    const std::wstring second = scratch / L"Second.ulog";
    const std::wstring a = scratch.path() + L"\\";
    ASSERT_TRUE(
        WriteFileWithAttributes(first, Utf16File(L"// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n"
                                                 L"0000:0101:1 -- " +
                                                 a + L"a.exe\r\n0001:0100:1 -- " + a + L"b.dat\r\n")));
    ASSERT_TRUE(WriteFileWithAttributes(
        second, Utf16File(L"// Uninstall Log File v1\r\n0000:0100:1 -- " + a + L"B\\c.dat\r\n")));

    InstallJournal journal;
    ReadLog(journal, first.c_str());
    // Reading the same log twice still gives two entries, because each ReadLog replaces
    // previous_entries instead of appending.
    ReadLog(journal, first.c_str());
    EXPECT_EQ(Paths(journal.previous_entries), (std::vector<std::wstring>{a + L"a.exe", a + L"b.dat"}));
    EXPECT_EQ(journal.previous_product_title, L"Vestrilo 1.21");

    // A log with only the version line also clears the title taken by the earlier read.
    ReadLog(journal, second.c_str()); // no title line
    EXPECT_EQ(Paths(journal.previous_entries), (std::vector<std::wstring>{a + L"B\\c.dat"}));
    EXPECT_EQ(journal.previous_product_title, L"");
}

TEST(ReadLog, NoPathOrAMissingFileClearsOnlyTheFolders) {
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L"Z:\\no\\such\\Uninstall.ulog"}) {
        InstallJournal journal;
        journal.previous_install_folder = L"C:\\x";
        journal.previous_shortcut_folder = L"C:\\y";
        journal.previous_product_title = L"kept";
        // A null path and a missing file behave alike: the folders are cleared, the title stays
        // and no entries are read.
        ReadLog(journal, path);
        EXPECT_EQ(journal.previous_install_folder, L"");
        EXPECT_EQ(journal.previous_shortcut_folder, L"");
        EXPECT_EQ(journal.previous_product_title, L"kept");
        EXPECT_TRUE(journal.previous_entries.empty());
    }
}

TEST(ReadLog, PathsWithTheByte0AInTheirCodeUnitsSurviveWriteAndRead) {
    ScratchFolder scratch(L"ulog-0a");
    const std::wstring folder = scratch / L"\u4E0A\u010A Donn\u00E9es";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring log = folder + L"\\Uninstall.ulog";
    InstallJournal journal;
    journal.current_entries.push_back(Entry(JournalEntryKind::File, folder + L"\\\u010A.txt", true, 3));
    ASSERT_TRUE(WriteLog(journal, log, folder, folder));
    InstallJournal next;
    ReadLog(next, log.c_str());
    EXPECT_EQ(next.previous_install_folder, folder);
    ASSERT_EQ(next.previous_entries.size(), 1u);
    EXPECT_EQ(next.previous_entries.front().path, folder + L"\\\u010A.txt");
}

TEST(ReadLog, ReadsALogSavedInTheAnsiCodePage) {
    // The expected characters come from code page 1252's reading of 0xE9 and 0x80, so another code
    // page would decode other characters.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", the fixture is in 1252";
    }
    ScratchFolder scratch(L"ulog-ansi");
    const std::wstring log = scratch / L"Uninstall.ulog";
    // Narrowing each wchar_t to a char is valid only because the scratch path is ASCII.
    const std::string folder(scratch.path().begin(), scratch.path().end()); // ASCII
    // The literal is split after \xE9 because "\xE9es" would be read as one longer hex escape,
    // since e is a hex digit.
    ASSERT_TRUE(WriteFileWithAttributes(
        log, "// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n// Install Path : C:\\x\r\n"
             "// Shortcut Path : C:\\y\r\n// --\r\n0000:0104:1 -- " +
                 folder + "\\Donn\xE9" + "es\\\x80.txt\r\n"));
    InstallJournal journal;
    ReadLog(journal, log.c_str());
    ASSERT_EQ(journal.previous_entries.size(), 1u);
    EXPECT_EQ(journal.previous_entries.front().path, scratch.path() + L"\\Donn\u00E9es\\\u20AC.txt");
    EXPECT_EQ(journal.previous_entries.front().value, 4);
    EXPECT_EQ(journal.previous_product_title, L"Vestrilo 1.21");
}

TEST(ReadLog, TheLastLineWithoutLineEndSurvivesTheNextInstallation) {
    // A log saved by other means, ANSI without mark and without the final line end: its last
    // entry is read, merged into the new log, and the old file is not taken for damaged.
    ScratchFolder scratch(L"ulog-no-final-line-end");
    const std::wstring log = scratch / L"Uninstall.ulog";
    const std::string folder(scratch.path().begin(), scratch.path().end()); // ASCII
    const std::wstring a = scratch.path() + L"\\Old\\a.exe", last = scratch.path() + L"\\Old\\last.vsx";
    const std::wstring b = scratch.path() + L"\\New\\b.exe";
    const std::string old_log = "// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n"
                                "// Install Path : C:\\x\r\n// Shortcut Path : C:\\y\r\n// --\r\n"
                                "0000:0101:1 -- " +
                                folder + "\\Old\\a.exe\r\n0001:0104:1 -- " + folder + "\\Old\\last.vsx";
    ASSERT_TRUE(WriteFileWithAttributes(log, old_log, FILE_ATTRIBUTE_READONLY));
    InstallJournal journal;
    ReadLog(journal, log.c_str());
    EXPECT_EQ(Paths(journal.previous_entries), (std::vector<std::wstring>{a, last}));
    journal.current_entries.push_back(Entry(JournalEntryKind::File, b, true, 1));
    // The old log was read to its end despite the missing line end, so no .damaged copy is made.
    // Its two entries are written ahead of the new b.exe.
    ASSERT_TRUE(WriteLog(journal, log, L"C:\\New", L"C:\\Menu"));
    EXPECT_FALSE(PathExists(log + L".damaged"));
    InstallJournal next;
    ReadLog(next, log.c_str());
    EXPECT_EQ(Paths(next.previous_entries), (std::vector<std::wstring>{a, last, b}));
}

TEST(HasInstalledFile, OnlyAnOkFileEntryWithExactlyThatPath) {
    InstallJournal journal;
    journal.previous_entries.push_back(Entry(JournalEntryKind::File, L"C:\\A\\ok.dat", true, 3));
    journal.previous_entries.push_back(Entry(JournalEntryKind::File, L"C:\\A\\failed.dat", false, 3));
    journal.previous_entries.push_back(Entry(JournalEntryKind::Directory, L"C:\\A\\dir", true));
    journal.previous_entries.push_back(Entry(JournalEntryKind::ProgramShortcut, L"C:\\A\\x.lnk", true));
    journal.current_entries.push_back(Entry(JournalEntryKind::File, L"C:\\A\\current.dat", true, 3));
    struct Case {
        const wchar_t* path;
        bool installed;
    } cases[] = {
        {L"C:\\A\\ok.dat", true},       {L"c:\\a\\OK.DAT", false}, {L"C:/A/ok.dat", false},
        {L"C:\\A\\failed.dat", false},  {L"C:\\A\\dir", false},    {L"C:\\A\\x.lnk", false},
        {L"C:\\A\\current.dat", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasInstalledFile(journal, c.path), c.installed) << c.path;
    }
}

TEST(SamePath, ComponentsThenFileIdentityThenTheNormalisedName) {
    ScratchFolder scratch(L"ulog-same");
    const std::wstring a = scratch / L"Alpha.txt";
    const std::wstring b = scratch / L"Beta.txt";
    const std::wstring link = scratch / L"Link.txt";
    ASSERT_TRUE(WriteFileWithAttributes(a, "same size"));
    ASSERT_TRUE(WriteFileWithAttributes(b, "same size"));
    // Hard links may be unavailable. The other cases run first and only the link check is skipped.
    const bool linked = CreateHardLinkW(link.c_str(), a.c_str(), nullptr) != FALSE;
    const std::wstring sub = scratch / L"Sub";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    struct Case {
        std::wstring left, right;
        bool same;
    } cases[] = {
        {a, a, true},
        {a, Replace(a, L"\\", L"/"), true},                        // separators only
        {a, Replace(a, L"Alpha", L"ALPHA"), true},                 // the same file
        {a, sub + L"\\..\\Alpha.txt", true},                       // the same file
        {sub, sub + L"\\", true},                                  // the same folder
        {a, b, false},                                             // two files, same size
        {a, scratch / L"Missing.txt", false},                      // exactly one exists
        {scratch / L"No\\x.txt", scratch / L"no\\.\\X.TXT", true}, // neither exists
        {scratch / L"No\\x.txt", scratch / L"No\\y\\..\\x.txt", true},
        {scratch / L"No\\x.txt", scratch / L"No\\xx.txt", false},
        {scratch / L"No\\x.txt", scratch / L"No\\x.txt\\y", false},
        {L"relative-missing\\f", L"RELATIVE-missing\\.\\F", true},
    };
    for (const auto& c : cases) {
        // Every case is checked in both orders, so SamePath must give the same answer either way
        // round.
        EXPECT_EQ(SamePath(c.left, c.right), c.same) << ovtest::Narrow(c.left) << " / " << ovtest::Narrow(c.right);
        EXPECT_EQ(SamePath(c.right, c.left), c.same) << ovtest::Narrow(c.right) << " / " << ovtest::Narrow(c.left);
    }
    if (!linked) {
        GTEST_SKIP() << "hard links are not available here";
    }
    EXPECT_TRUE(SamePath(a, link));
}

// Lines a standard user added to the earlier installation's log, each aimed at something that
// is not the product's: the installer reads none of them, moves nothing they name, and keeps
// them out of the log it writes.
TEST(ReadLog, LinesOutsideTheProductsPlacesAreNeitherActedOnNorCarriedOn) {
    ScratchFolder scratch(L"ulog-tampered");
    const std::wstring install = scratch / L"Maker\\Product";
    const std::wstring start =
        SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vestrilo tampered " + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, install.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, start.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(CreateDirectoryW((scratch / L"Outside").c_str(), nullptr));
    struct RemovedAtEnd {
        std::wstring folder;
        ~RemovedAtEnd() { RemoveDirectoryW(folder.c_str()); }
    } remove_start{start};
    {
        const ovtest::TamperedLog tampered(scratch / L"Outside", install, start);
        // An empty Damage() result here is the baseline that is checked again after the log is
        // rewritten.
        ASSERT_EQ(tampered.Damage(), "");
        const std::wstring log = install + L"\\Uninstall.ulog";
        const std::wstring own = install + L"\\Vestrilo.exe";
        JournalEntry own_entry = Entry(JournalEntryKind::File, own, true, 1);
        const std::wstring text =
            L"// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n// Install Path : " + install +
            L"\r\n// Shortcut Path : " + start + L"\r\n// --\r\n" + FormatLogEntryLine(0, own_entry) + L"\r\n" +
            tampered.LogLines(1);
        ASSERT_TRUE(WriteFileWithAttributes(log, Utf16File(text), FILE_ATTRIBUTE_READONLY));

        InstallJournal journal;
        ReadLog(journal, log.c_str());
        // Only the product's own entry survives the reading; every tampered line is dropped.
        EXPECT_EQ(Paths(journal.previous_entries), std::vector<std::wstring>{own});
        EXPECT_EQ(journal.previous_install_folder, install);
        EXPECT_EQ(journal.previous_shortcut_folder, start);

        // The shortcut step moves the earlier link of each kind away first.
        for (JournalEntryKind kind : {JournalEntryKind::ProgramShortcut, JournalEntryKind::DesktopShortcut}) {
            // Each BeginShortcut closed with ClosePending(false), followed by RollBack, runs the
            // shortcut step against the earlier log for both link kinds without touching the
            // tampered targets.
            journal.BeginShortcut(kind, start);
            journal.ClosePending(false);
        }
        journal.RollBack();
        ASSERT_TRUE(WriteLog(journal, log, install, start));
        std::vector<std::wstring> written;
        for (const LogEntryLine& line : ReadLogFile(log).entries)
            written.emplace_back(line.path.begin(), line.path.end());
        EXPECT_EQ(written, std::vector<std::wstring>{own});
        EXPECT_EQ(tampered.Damage(), "");
        // The read-only attribute is cleared so the scratch folder's cleanup can delete the log.
        SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
