// Placeholders of destination directories and the special folders behind them.
#include "payload/compress_error.hpp"
#include "payload/placeholders.hpp"
#include "payload/shell_folder.hpp"
#include "payload/utf16.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace fs = boost::filesystem;
using namespace ov;
using namespace ovtest;

namespace {

#ifdef _WIN32
// The root holds a space and a non-ASCII letter to exercise conversions, and it is absolute on
// each platform.
const fs::path root = u16path(u"C:\\racine é");
#else
const fs::path root = u16path(u"/racine é");
#endif

// The shell's special-folder numbers, written out rather than taken from the code under test:
// documents 5, desktop 16, all-users desktop 25, application data 26, all-users application
// data 35, Windows 36, system 37, program files 38, common program files 43, all-users
// documents 46.
const int all_ids[] = {5, 16, 25, 26, 35, 36, 37, 38, 43, 46};

// Each id gets its own fake folder, so an expansion shows which id it came from.
fs::path folder_of(int id) { return root / ("csidl " + std::to_string(id)); }

// SetUp supplies all ten ids, so every expansion uses these fake folders. folders_ has an absolute
// installation folder, a relative sample folder and an absolute temporary folder.
class Placeholders : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : all_ids)
            set_special_folder(id, folder_of(id));
    }
    void TearDown() override { clear_special_folders(); }

    fs::path expand(const std::u16string& directory) { return expand_placeholders(u16path(directory), folders_); }

    placeholder_folders folders_{root / u16path(u"Données"), u16path(u"Exemples"), root / "temp"};
};

// Each placeholder is also tried with a subpath and with mixed, doubled and trailing separators.
// The relative sample "Exemples" is joined under folder 25.
TEST_F(Placeholders, EachPlaceholderNamesItsFolder) {
    const std::pair<const char16_t*, fs::path> cases[] = {
        {u"<InstallPath>", folders_.installation},
        {u"<SamplePath>", folder_of(25) / u16path(u"Exemples")},
        {u"<ProgramFiles>", folder_of(38)},
        {u"<ProgramCommon>", folder_of(43)},
        {u"<CommonData>", folder_of(35)},
        {u"<UserData>", folder_of(26)},
        {u"<CommonDocuments>", folder_of(46)},
        {u"<Documents>", folder_of(5)},
        {u"<CommonDesktop>", folder_of(25)},
        {u"<Desktop>", folder_of(16)},
        {u"<WinDir>", folder_of(36)},
        {u"<System>", folder_of(37)},
        {u"<Temporary>", folders_.temporary},
    };
    for (const auto& [name, folder] : cases) {
        SCOPED_TRACE(utf8_from_utf16(name));
        EXPECT_EQ(expand(name), folder);
        EXPECT_EQ(expand(std::u16string(name) + u"\\Orvane & Drey\\日本"), folder / "Orvane & Drey" / u16path(u"日本"));
        EXPECT_EQ(expand(std::u16string(name) + u"/a\\\\b\\"), folder / "a" / "b");
    }
}

// Off Windows the expected numbers are written out, so csidl constants are still checked.
TEST(SpecialFolderNumbers, AreTheShellsOwn) {
    const std::pair<int, int> cases[] = {
#ifdef _WIN32
        {csidl::personal, CSIDL_PERSONAL},
        {csidl::desktop_directory, CSIDL_DESKTOPDIRECTORY},
        {csidl::common_desktop_directory, CSIDL_COMMON_DESKTOPDIRECTORY},
        {csidl::appdata, CSIDL_APPDATA},
        {csidl::common_appdata, CSIDL_COMMON_APPDATA},
        {csidl::windows, CSIDL_WINDOWS},
        {csidl::system, CSIDL_SYSTEM},
        {csidl::program_files, CSIDL_PROGRAM_FILES},
        {csidl::program_files_common, CSIDL_PROGRAM_FILES_COMMON},
        {csidl::common_documents, CSIDL_COMMON_DOCUMENTS},
#else
        {csidl::personal, 5},          {csidl::desktop_directory, 16}, {csidl::common_desktop_directory, 25},
        {csidl::appdata, 26},          {csidl::common_appdata, 35},    {csidl::windows, 36},
        {csidl::system, 37},           {csidl::program_files, 38},     {csidl::program_files_common, 43},
        {csidl::common_documents, 46},
#endif
    };
    for (const auto& [ours, shells] : cases)
        EXPECT_EQ(ours, shells);
}

// Only a first component that is exactly a placeholder is expanded. Anything else, including an
// empty path and a leading separator, comes back unchanged.
TEST_F(Placeholders, OnlyALeadingPlaceholderIsReplaced) {
    const std::u16string unchanged[] = {
        u"", u"Lang\\<InstallPath>", u"<InstallPath>x\\Lang", u"x<InstallPath>", u"plain\\dir", u"\\<InstallPath>"};
    for (const std::u16string& directory : unchanged)
        EXPECT_EQ(expand(directory), u16path(directory)) << utf8_from_utf16(directory);
    // A second placeholder stays a literal component.
    EXPECT_EQ(expand(u"<InstallPath>\\<Temporary>"), folders_.installation / "<Temporary>");
}

// Matching is case-sensitive, and empty angle brackets name nothing.
TEST_F(Placeholders, UnknownPlaceholderFails) {
    for (const char16_t* directory : {u"<installpath>", u"<INSTALLPATH>\\x", u"<>", u"<Nowhere>\\Lang"})
        EXPECT_EQ(compress_code_of([&] { expand(directory); }), 7) << utf8_from_utf16(directory);
}

// A cache answers as the placeholders do, and has each folder once: a folder that moves later
// is not seen through it. Unknown placeholders fail with it too.
TEST_F(Placeholders, ACacheAnswersAlikeAndAsksForEachFolderOnce) {
    // The first lookups fill the cache, including a repeated <CommonData>.
    placeholder_cache cache;
    const std::u16string directories[] = {u"<CommonData>\\Orvane",   u"<CommonData>",    u"<InstallPath>\\Lang",
                                          u"<SamplePath>\\x",        u"<WinDir>\\Fonts", u"plain\\dir",
                                          u"<CommonData>\\Orvane\\b"};
    for (const std::u16string& directory : directories)
        EXPECT_EQ(expand_placeholders(u16path(directory), folders_, &cache), expand(directory))
            << utf8_from_utf16(directory);
    // Folder 35 is moved after caching. The cached lookup keeps the old folder, while an uncached
    // expand sees the new one.
    set_special_folder(35, root / "moved");
    EXPECT_EQ(expand_placeholders(u16path(u"<CommonData>\\x"), folders_, &cache), folder_of(35) / "x");
    EXPECT_EQ(expand(u"<CommonData>\\x"), root / "moved" / "x");
    for (const char16_t* directory : {u"<installpath>", u"<Nowhere>\\Lang"})
        EXPECT_EQ(compress_code_of([&] { expand_placeholders(u16path(directory), folders_, &cache); }), 7)
            << utf8_from_utf16(directory);
}

// An empty sample folder yields folder 25 itself, and an absolute sample replaces it entirely. An
// empty temporary folder falls back to the installation folder, and an empty installation folder
// leaves the path relative.
TEST_F(Placeholders, SampleAndTemporaryForms) {
    folders_.sample.clear();
    EXPECT_EQ(expand(u"<SamplePath>"), folder_of(25));
    folders_.sample = root / "samples";
    EXPECT_EQ(expand(u"<SamplePath>\\x"), root / "samples" / "x");
    folders_.temporary.clear();
    EXPECT_EQ(expand(u"<Temporary>\\t"), folders_.installation / "t");
    folders_.installation.clear(); // nothing checks an empty installation folder
    EXPECT_EQ(expand(u"<InstallPath>\\Lang"), fs::path("Lang"));
}

// Once 35, 46 and 25 are removed, the lookups fall back to 26, 5 and 16, and <SamplePath> follows
// <CommonDesktop>'s fallback. Removing 26, 16 and 38 as well leaves no fallback, so those lookups
// fail with code 7.
TEST_F(Placeholders, FallbacksAndMissingFolders) {
    set_special_folder(35, {});
    set_special_folder(46, {});
    set_special_folder(25, {});
    EXPECT_EQ(expand(u"<CommonData>"), folder_of(26));
    EXPECT_EQ(expand(u"<CommonDocuments>"), folder_of(5));
    EXPECT_EQ(expand(u"<CommonDesktop>"), folder_of(16));
    EXPECT_EQ(expand(u"<SamplePath>"), folder_of(16) / u16path(u"Exemples"));

    set_special_folder(26, {});
    set_special_folder(16, {});
    set_special_folder(38, {});
    for (const char16_t* directory :
         {u"<CommonData>", u"<UserData>", u"<CommonDesktop>", u"<SamplePath>", u"<ProgramFiles>"})
        EXPECT_EQ(compress_code_of([&] { expand(directory); }), 7) << utf8_from_utf16(directory);
    // An absolute sample folder needs no desktop.
    folders_.sample = root / "samples";
    EXPECT_EQ(expand(u"<SamplePath>"), root / "samples");
}

#ifdef _WIN32
// The buffer starts zeroed and the call's result is ignored, so a failed lookup yields an empty
// path.
fs::path shell_answer(int id) {
    wchar_t buffer[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, id, nullptr, 0, buffer);
    return fs::path(buffer);
}
#endif

// On Windows, with nothing supplied, shell_folder matches the shell's own answer. An unknown id
// fails alone but resolves through a fallback id. After any folder is supplied, unsupplied ids
// fail instead of consulting the shell, and clearing restores the shell lookup. Elsewhere only
// supplied folders resolve.
TEST(ShellFolder, AsksTheShellUnlessTheProcessSuppliesTheFolders) {
#ifdef _WIN32
    clear_special_folders();
    const fs::path common = shell_answer(CSIDL_COMMON_APPDATA);
    ASSERT_FALSE(common.empty()) << "the shell has no all-users application data folder";
    EXPECT_EQ(shell_folder(csidl::common_appdata), common);
    EXPECT_EQ(shell_folder(csidl::program_files), shell_answer(CSIDL_PROGRAM_FILES));
    EXPECT_EQ(expand_placeholders(u16path(u"<CommonData>\\Orvane & Drey"), {}), common / "Orvane & Drey");
    // A folder the shell does not know, with and without a fallback.
    EXPECT_EQ(compress_code_of([] { shell_folder(0x7E); }), 7);
    EXPECT_EQ(shell_folder(0x7E, csidl::common_appdata), common);

    // Once the process supplies folders, the shell is no longer asked.
    set_special_folder(csidl::personal, root);
    EXPECT_EQ(shell_folder(csidl::personal), root);
    EXPECT_EQ(compress_code_of([] { shell_folder(csidl::common_appdata); }), 7);
    clear_special_folders();
    EXPECT_EQ(shell_folder(csidl::common_appdata), common);
#else
    clear_special_folders();
    EXPECT_EQ(compress_code_of([] { shell_folder(csidl::common_appdata); }), 7); // no shell here
    set_special_folder(csidl::common_appdata, root);
    EXPECT_EQ(shell_folder(csidl::common_appdata), root);
    EXPECT_EQ(shell_folder(0x7E, csidl::common_appdata), root);
    clear_special_folders();
#endif
}

} // namespace
