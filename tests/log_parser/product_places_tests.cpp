// Which uninstall-log lines lie inside the product's places: one table of lines a standard
// user could have written into a log, and the product's own lines that must stay.
#include "engine/product_places.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::LogEntryLine;

// Builds a fresh set of product places for each call: three product folders, two desktops, the
// product name and the Uninstall key line.
ov::ProductPlaces Places() {
    ov::ProductPlaces places;
    places.folders = {u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1",
                      u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vestrilo",
                      u"C:\\ProgramData\\Orvane & Drey"};
    // As the cases show, a desktop admits links named after the product lying directly in it, and
    // files in a sub-folder whose name contains the product name. Other files and folders on it
    // are rejected.
    places.desktops = {u"C:\\Users\\Public\\Desktop", u"C:\\Users\\Ann\\Desktop"};
    places.product_name = u"Vestrilo";
    // The key is matched without regard to case ("VESTRILO 1" passes). Its parent "Uninstall" key
    // and sibling keys are rejected.
    places.uninstall_key_line = u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vestrilo 1";
    return places;
}

// kind uses the log's entry kinds, and allowed is the answer PlaceAllows must give for that line.
struct PlaceCase {
    const char* what;
    int kind;
    const char16_t* path;
    bool allowed;
};

// Lets gtest print a case by its description when a parameterised test fails.
std::ostream& operator<<(std::ostream& out, const PlaceCase& c) { return out << c.what; }

class ProductPlacesTest : public testing::TestWithParam<PlaceCase> {};

// ok is set to true, so only the kind and the path decide the answer.
TEST_P(ProductPlacesTest, AllowsOnlyTheProductsOwnPlaces) {
    const PlaceCase& c = GetParam();
    LogEntryLine line;
    line.kind = c.kind;
    line.ok = true;
    // The case's char16_t string is assigned to the line's path, which the tests compare with
    // u"..." literals.
    line.path = c.path;
    EXPECT_EQ(ov::PlaceAllows(Places(), line), c.allowed) << c.what;
}

// As the table shows, kinds 0 and 1 are checked against the product folders and desktops, kind 5
// against the Uninstall key line, and kinds 2 and 4 must be product-named .lnk files. Kind 3 with
// an empty path passes, and kind 6 passes with a Classes key. Kind 7 is rejected even inside the
// installation folder. Paths with ".", "..", no drive root, a share or device prefix, a device
// name, a trailing dot or a stream name are rejected wherever they point.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProductPlacesTest,
    testing::Values(
        // The product's own lines.
        PlaceCase{"program file", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Vestrilo.exe", true},
        PlaceCase{"file in a sub-folder, other case", 1, u"c:\\program files\\ORVANE & DREY\\vestrilo 1\\Lang\\de.dll",
                  true},
        PlaceCase{"shared data", 1, u"C:\\ProgramData\\Orvane & Drey\\Textures\\Vestrilo\\01.bmp", true},
        PlaceCase{"sample file", 1, u"C:\\Users\\Public\\Desktop\\Vestrilo Examples\\a.vestrilo", true},
        PlaceCase{"sample file, another language's folder", 1, u"C:\\Users\\Public\\Desktop\\Ejemplos de Vestrilo\\a.v",
                  true},
        PlaceCase{"installation folder", 0, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1", true},
        PlaceCase{"folder made on the way", 0, u"C:\\Program Files\\Orvane & Drey", true},
        PlaceCase{"samples folder", 0, u"C:\\Users\\Public\\Desktop\\Vestrilo Examples", true},
        PlaceCase{"start-menu link", 2,
                  u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vestrilo\\Vestrilo 1.22.lnk", true},
        PlaceCase{"desktop link", 4, u"C:\\Users\\Public\\Desktop\\Vestrilo 1.22.lnk", true},
        PlaceCase{"user's desktop link", 4, u"C:\\Users\\Ann\\Desktop\\Vestrilo 1.21.lnk", true},
        PlaceCase{"link never made", 3, u"", true},
        PlaceCase{"own Uninstall key", 5, u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VESTRILO 1",
                  true},
        PlaceCase{"registration", 6, u"HKLM\\Software\\Classes", true},
        // Lines that point elsewhere.
        PlaceCase{"system file", 1, u"C:\\Windows\\System32\\drivers\\etc\\hosts", false},
        PlaceCase{"drive root", 0, u"C:\\", false},
        PlaceCase{"folder above the drive's product folders", 0, u"C:\\Windows", false},
        PlaceCase{"climbs out with ..", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\..\\..\\x.dll", false},
        PlaceCase{"dot component", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\.\\x.dll", false},
        PlaceCase{"relative", 1, u"Vestrilo.exe", false}, PlaceCase{"drive-relative", 1, u"C:Vestrilo.exe", false},
        PlaceCase{"network share", 1, u"\\\\server\\share\\Vestrilo 1\\x.dll", false},
        PlaceCase{"device path", 1, u"\\\\?\\C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\x.dll", false},
        PlaceCase{"device name", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\CON.txt", false},
        PlaceCase{"trailing dot", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\x.dll.", false},
        PlaceCase{"stream name", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\x.dll:secret", false},
        PlaceCase{"prefix of the folder's name", 1, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 10\\x.dll", false},
        PlaceCase{"the user's desktop file", 1, u"C:\\Users\\Public\\Desktop\\report.docx", false},
        PlaceCase{"other folder on the desktop", 1, u"C:\\Users\\Public\\Desktop\\Taxes\\2026.xls", false},
        PlaceCase{"link line naming a program", 2,
                  u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vestrilo\\setup.exe", false},
        PlaceCase{"link line naming a system file", 3, u"C:\\Windows\\System32\\kernel32.dll", false},
        PlaceCase{"another program's desktop link", 4, u"C:\\Users\\Public\\Desktop\\Mail.lnk", false},
        PlaceCase{"desktop link one level down", 4, u"C:\\Users\\Public\\Desktop\\Vestrilo\\Mail.lnk", false},
        PlaceCase{"another product's Uninstall key", 5,
                  u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", false},
        PlaceCase{"the Uninstall key itself", 5, u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                  false},
        PlaceCase{"unknown kind", 7, u"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\x.dll", false}));

TEST(ProductPlaces, KeepsTheProductsLinesInTheirOrder) {
    std::vector<LogEntryLine> lines(4);
    lines[0].kind = 1, lines[0].path = u"C:\\Windows\\win.ini";
    lines[1].kind = 1, lines[1].path = u"C:\\ProgramData\\Orvane & Drey\\a.bmp";
    lines[2].kind = 5, lines[2].path = u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
    lines[3].kind = 0, lines[3].path = u"C:\\ProgramData\\Orvane & Drey";
    EXPECT_EQ(ov::KeepProductEntries(Places(), lines), 2u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].path, u"C:\\ProgramData\\Orvane & Drey\\a.bmp");
    EXPECT_EQ(lines[1].path, u"C:\\ProgramData\\Orvane & Drey");
}

TEST(ProductPlaces, ComparesPathsByComponent) {
    // The comparison ignores case, takes '/' as '\' and ignores a trailing separator.
    EXPECT_TRUE(ov::IsInsideFolder(u"C:\\A\\B", u"c:/a/"));
    // The test is strict: a folder is not inside itself.
    EXPECT_FALSE(ov::IsInsideFolder(u"C:\\A", u"C:\\A"));
    // The test works by whole components, so "C:\AB" is not inside "C:\A" even though the text is
    // a prefix.
    EXPECT_FALSE(ov::IsInsideFolder(u"C:\\AB\\C", u"C:\\A"));
    EXPECT_TRUE(ov::IsSamePlace(u"C:\\A\\B\\", u"c:\\a\\b"));
    // IsSamePlace does not resolve "..", so a path that climbs back into the same folder is not
    // the same place.
    EXPECT_FALSE(ov::IsSamePlace(u"C:\\A\\B", u"C:\\A\\B\\..\\B"));
}

} // namespace
