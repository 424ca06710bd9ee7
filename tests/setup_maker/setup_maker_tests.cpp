// The maker's workflow under Wine: the setup program of a made-up product, made from its project
// file alone, installs that product and names nothing of the demo product; the signed Setup.exe
// installs as the unsigned one does.
#include "resources/art/artwork_ids.h"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <fstream>
#include <iterator>

using namespace e2e;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL;
constexpr int StatusLine = 1003, InfoBox = 1016, LogBox = 1015;

const std::wstring QuillKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmark 3";

bool HasDemo(const std::wstring& text) {
    return text.find(L"Vestrilo") != std::wstring::npos || text.find(L"Orvane") != std::wstring::npos;
}

void RemoveTree(const std::wstring& folder) {
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

// Every trace of the made-up product: its folders, links and Uninstall key.
void RemoveQuillmark(const MachineFolders& f) {
    for (const std::wstring& folder :
         {f.program_files + L"\\Brannock Werke", f.common_programs + L"\\Brannock Werke"}) {
        // Installed files are read-only.
        RemoveTree(folder);
    }
    DeleteFileW((f.common_desktop + L"\\Quillmark 3.5 Studio.lnk").c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, QuillKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, QuillKey.c_str());
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The images of an .ico file, in its order.
std::vector<std::string> IcoImages(const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    auto word = [&](size_t at) {
        return unsigned(static_cast<unsigned char>(bytes[at])) | unsigned(static_cast<unsigned char>(bytes[at + 1]))
                                                                     << 8;
    };
    auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    std::vector<std::string> images;
    if (bytes.size() < 6)
        return images;
    for (unsigned i = 0; i < word(4); ++i) {
        const size_t entry = 6 + 16 * i;
        images.push_back(bytes.substr(dword(entry + 12), dword(entry + 8)));
    }
    return images;
}

// The images of the program's application icon (group IDI_SETUP), in the group's order.
std::vector<std::string> ProgramIconImages(const std::wstring& program) {
    std::vector<std::string> images;
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return images;
    auto resource = [&](LPCWSTR name, LPCWSTR type) {
        HRSRC found = FindResourceW(module, name, type);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        return data ? std::string(data, SizeofResource(module, found)) : std::string();
    };
    const std::string group = resource(MAKEINTRESOURCEW(IDI_SETUP), RT_GROUP_ICON);
    // GRPICONDIR: 6 bytes, then 14-byte entries whose last word is the image's RT_ICON id.
    for (size_t entry = 6; entry + 14 <= group.size(); entry += 14) {
        const WORD id =
            WORD(static_cast<unsigned char>(group[entry + 12]) | static_cast<unsigned char>(group[entry + 13]) << 8);
        images.push_back(resource(MAKEINTRESOURCEW(id), RT_ICON));
    }
    FreeLibrary(module);
    return images;
}

// The uninstall log's text (UTF-16 with a byte order mark).
std::wstring ReadLog(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += wchar_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

class MakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachine();
        RemoveQuillmark(folders);
    }
    void TearDown() override {
        RemoveQuillmark(folders);
        ResetMachine();
    }
    const MachineFolders folders = Folders();
};

} // namespace

// Quillmark 3.5 Studio 3.5.2.7 by Brannock Werke, from tests/setup_maker/quillmark.ovproj: a
// quick installation through the wizard shows and leaves that product everywhere.
TEST_F(MakerTest, AProjectFileMakesTheSetupProgramOfAnotherProduct) {
    const std::wstring install = folders.program_files + L"\\Brannock Werke\\Quillmark 3";
    const std::wstring menu = folders.common_programs + L"\\Brannock Werke\\Quillmark 3";
    std::vector<std::wstring> shown; // every text the wizard showed

    SetupSession setup({}, QUILLMARK_SETUP_EXE);
    const std::wstring caption = robot::text_of(setup.frame());
    EXPECT_EQ(caption, L"Installer \u2013 Quillmark 3.5 Studio");
    setup.WaitForPage(Page::Start);
    EXPECT_EQ(setup.Text(InfoBox), L"'Quillmark 3.5 Studio' Installation.");
    shown.push_back(caption);
    shown.push_back(setup.Text(InfoBox));
    shown.push_back(setup.Text(StatusLine));
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    shown.push_back(setup.Text(StatusLine));
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
    ASSERT_EQ(summary.size(), 5u) << robot::utf8(setup.Text(LogBox));
    EXPECT_EQ(summary[0], L"'Quillmark 3.5 Studio' Installation.");
    EXPECT_EQ(summary[2], L"Installation Folder: \"" + install + L"\".");
    EXPECT_EQ(summary[3], L"Creating a Shortcut in the Start Menu (Folder \"" + menu + L"\").");
    setup.Click(Next);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete) << robot::utf8(setup.Text(LogBox));
    const std::wstring log = setup.Text(LogBox);
    shown.push_back(log);
    EXPECT_NE(log.find(L"Registry Data Writing...OK"), std::wstring::npos) << robot::utf8(log);
    EXPECT_NE(log.find(L"Installation Data Writing...OK"), std::wstring::npos) << robot::utf8(log);
    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    shown.push_back(setup.Text(InfoBox));
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);
    for (const std::wstring& text : shown)
        EXPECT_FALSE(HasDemo(text)) << robot::utf8(text);

    // The staged files in the project's folders.
    for (const wchar_t* file : {L"\\Quillmark.exe", L"\\Uninstall.exe", L"\\docs\\readme.txt"})
        EXPECT_TRUE(FileExists(install + file)) << robot::utf8(install + file);
    EXPECT_FALSE(FolderExists(folders.program_files + L"\\Orvane & Drey"));

    // The Uninstall entry: the project's title, version, publisher, links and telephone.
    std::map<std::wstring, std::wstring> values = KeyValues(QuillKey);
    EXPECT_EQ(values.size(), 12u);
    const std::map<std::wstring, std::wstring> expected = {
        {L"DisplayName", L"Quillmark 3.5 Studio"},
        {L"UninstallString", install + L"\\Uninstall.exe"},
        {L"DisplayIcon", install + L"\\Quillmark.exe,0"},
        {L"DisplayVersion", L"3.5.2.7"},
        {L"Publisher", L"Brannock Werke"},
        {L"URLInfoAbout", L"https://brannock-werke.example/quillmark"},
        {L"HelpLink", L"https://brannock-werke.example/quillmark/help"},
        {L"URLUpdateInfo", L"https://brannock-werke.example/quillmark/updates"},
        {L"HelpTelephone", L"+49 30 5550 1234"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(values[name], value) << robot::utf8(name);
    for (const auto& [name, value] : values)
        EXPECT_FALSE(HasDemo(value)) << robot::utf8(name);
    EXPECT_FALSE(KeyExists(ProductKey)) << "the demo product's key";

    // The links carry the product's title and name.
    EXPECT_EQ(LinkTarget(menu + L"\\Quillmark 3.5 Studio.lnk"), install + L"\\Quillmark.exe");
    EXPECT_EQ(LinkTarget(menu + L"\\Uninstall Quillmark.lnk"), install + L"\\Uninstall.exe");
    EXPECT_EQ(LinkTarget(folders.common_desktop + L"\\Quillmark 3.5 Studio.lnk"), install + L"\\Quillmark.exe");

    // The uninstall log's header names the product and its folders, and nothing of the demo.
    const std::wstring ulog = ReadLog(install + L"\\Uninstall.ulog");
    const std::vector<std::wstring> lines = Lines(ulog);
    ASSERT_GE(lines.size(), 6u) << robot::utf8(ulog);
    std::wstring header;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].rfind(L"// ", 0), 0u) << robot::utf8(lines[i]);
        header += lines[i] + L"\n";
    }
    EXPECT_NE(header.find(L"Quillmark 3.5 Studio"), std::wstring::npos) << robot::utf8(header);
    EXPECT_NE(header.find(install), std::wstring::npos) << robot::utf8(header);
    EXPECT_FALSE(HasDemo(ulog)) << robot::utf8(ulog);
}

// The project's icon is the program's application icon (the frame's and the final page's).
TEST(MakerArtwork, TheProjectsIconIsTheProgramsIcon) {
    const std::vector<std::string> project_icon = IcoImages(QUILLMARK_ICON);
    ASSERT_FALSE(project_icon.empty());
    ASSERT_NE(project_icon, IcoImages(DEMO_ICON));
    EXPECT_EQ(ProgramIconImages(QUILLMARK_SETUP_EXE), project_icon);
    EXPECT_EQ(ProgramIconImages(SETUP_EXE), IcoImages(DEMO_ICON)) << "the demo product's own";
}

// The Setup.exe signed by setup_maker_signing (a throw-away certificate): its certificate table at
// the end of the file leaves the payload resource whole, so the installation is the same.
TEST_F(MakerTest, TheSignedSetupInstallsTheWholeProduct) {
    ASSERT_TRUE(FileExists(SIGNED_SETUP_EXE)) << "setup_maker_signing makes it";
    SetupSession setup({}, SIGNED_SETUP_EXE);
    setup.GoToProgressQuick();
    setup.Click(Next);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete) << robot::utf8(setup.Text(LogBox));
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);
    const std::vector<PayloadFile> payload = ReadPayloadListing(folders);
    ASSERT_FALSE(payload.empty());
    for (const PayloadFile& file : payload) {
        std::uint32_t crc = 0;
        ASSERT_TRUE(FileCrc32(file.installed_path, crc)) << robot::utf8(file.installed_path);
        EXPECT_EQ(crc, file.crc) << robot::utf8(file.installed_path);
    }
    EXPECT_EQ(KeyValues(ProductKey)[L"DisplayName"], L"Vestrilo 1.22");
}
