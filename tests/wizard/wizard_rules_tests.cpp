// The wizard's plain rules: which page a move lands on, the buttons on each page, the
// separator lines of the log and the option summary.
#include "app/install_app.hpp"
#include "support/language.hpp"
#include "wizard/option_summary.hpp"
#include "wizard/page_sequence.hpp"
#include "wizard/separator_line.hpp"

#include <gtest/gtest.h>

namespace {

// Every test built on this fixture switches to English first, so the captions and sentences
// compared below are the English ones.
struct EnglishInterface : ::testing::Test {
    void SetUp() override { ov::SetLanguage(ov::LanguageEnglish); }
};

// In quick mode a move from page 1 to 2 lands on 4, and a move from 4 back to 3 lands on 1, so
// pages 2 and 3 are passed over in the direction of travel. In advanced mode every requested page
// comes back unchanged, as do pages 0, 1, 4 and 5 in quick mode.
TEST(PageSequence, QuickMethodSkipsFolderAndShortcutPagesInTheDirectionOfTheMove) {
    struct Case {
        int requested, current;
        bool advanced;
        int expected;
    };
    const Case cases[] = {
        {2, 1, false, 4},
        {3, 4, false, 1},
        {0, -1, false, 0},
        {1, 0, false, 1},
        {5, 4, false, 5},
        {4, 5, false, 4},
        {2, 1, true, 2},
        {3, 2, true, 3},
        {3, 4, true, 3},
        {2, 3, true, 2},
        {1, 2, true, 1},
        // Staying on a page never steps, whatever the method.
        {4, 4, false, 4},
        {2, 2, false, 2},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case, since EXPECT_EQ alone would not say which row
        // of the table broke.
        EXPECT_EQ(ov::ResolvePageIndex(c.requested, c.current, c.advanced), c.expected)
            << "requested " << c.requested << " from " << c.current << (c.advanced ? " advanced" : " quick");
    }
}

using WizardButtonsTest = EnglishInterface;

// Back is disabled on page 0 and on page 4 once installation is done. Page 4 before installation
// turns Next into Install, once done Cancel reads Exit, and page 5 after installation disables
// Next. The back caption is the same in every case.
TEST_F(WizardButtonsTest, CaptionsAndEnabledStatesPerPageAndInstallation) {
    struct Case {
        int page;
        bool done;
        InstallState state;
        const wchar_t* next;
        const wchar_t* cancel;
        bool back_enabled, next_enabled;
    };
    const InstallState fresh = InstallState::Fresh;
    const Case cases[] = {
        {0, false, fresh, L"Next  >", L"Cancel", false, true},
        {1, false, fresh, L"Next  >", L"Cancel", true, true},
        {3, false, fresh, L"Next  >", L"Cancel", true, true},
        {4, false, fresh, L"Install", L"Cancel", true, true},
        {4, true, fresh, L"Next  >", L"Exit", false, true},
        {5, true, fresh, L"Next  >", L"Exit", true, false},
        {0, false, InstallState::Reinstall, L"Next  >", L"Cancel", false, true},
        {1, false, InstallState::Update, L"Next  >", L"Cancel", true, true},
        // A newer version installed: Next stays disabled.
        {0, false, InstallState::NewerInstalled, L"Next  >", L"Cancel", false, false},
    };
    for (const Case& c : cases) {
        const ov::WizardButtons b = ov::ComputeWizardButtons(c.page, c.done, c.state);
        // The trace is attached to every expectation in this iteration, so a failure names the
        // page, the done flag and the state together.
        SCOPED_TRACE(testing::Message() << "page " << c.page << " done " << c.done << " state " << int(c.state));
        EXPECT_EQ(b.back_caption, L"<  Back");
        EXPECT_EQ(b.next_caption, c.next);
        EXPECT_EQ(b.cancel_caption, c.cancel);
        EXPECT_EQ(b.back_enabled, c.back_enabled);
        EXPECT_EQ(b.next_enabled, c.next_enabled);
    }
}

// The cases agree with a dash count of (room - title_extent) / dash_extent rounded down, the
// smaller half going left. Room 100, title 40 and dash 10 give 6, three on each side; room 110
// gives 7, three left and four right. A title gets one space on each side, an empty title none,
// and every line ends in CRLF.
TEST(SeparatorLine, DashesFillTheRoomAroundTheTitle) {
    struct Case {
        const wchar_t* title;
        int room, title_extent, dash_extent;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", 100, 0, 10, L"----------\r\n"},
        {L"", 109, 0, 10, L"----------\r\n"},      // a partial dash is left out
        {L"Ab", 100, 40, 10, L"--- Ab ---\r\n"},   // n = 6
        {L"Ab", 110, 40, 10, L"--- Ab ----\r\n"},  // n = 7: the odd dash goes right
        {L"Options", 50, 80, 5, L" Options \r\n"}, // a title wider than the log
        {L"", 5, 0, 10, L"\r\n"},                  // no room for one dash
        {L"Ab", 100, 40, 0, L" Ab \r\n"},          // a font without a dash width
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::ComposeSeparatorLine(c.title, c.room, c.title_extent, c.dash_extent), c.expected)
            << "title '" << testing::PrintToString(std::wstring(c.title)) << "' room " << c.room;
    }
}

using OptionSummary = EnglishInterface;

// Folders holding spaces come back in double quotes, and the product title in single quotes. The
// second line is marked as a separator and has no line ending; the others end in CRLF.
TEST_F(OptionSummary, DefaultOptionsGiveFiveLinesWithQuotedFolders) {
    ov::InstallOptions options;
    options.product_title = L"Vestrilo 1.22";
    options.install_folder = L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1";
    options.start_menu_folder = L"C:\\Menu\\Programs\\Orvane & Drey\\Vestrilo 1";
    options.start_menu_shortcut = true;
    options.desktop_shortcut = true;
    const std::vector<ov::LogLine> lines = ov::BuildOptionSummary(options);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, L"'Vestrilo 1.22' Installation.\r\n");
    EXPECT_FALSE(lines[0].separator);
    EXPECT_EQ(lines[1].text, L"Installation Options");
    EXPECT_TRUE(lines[1].separator);
    EXPECT_EQ(lines[2].text, L"Installation Folder: \"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\".\r\n");
    EXPECT_EQ(lines[3].text,
              L"Creating a Shortcut in the Start Menu (Folder \"C:\\Menu\\Programs\\Orvane & Drey\\Vestrilo 1\").\r\n");
    EXPECT_EQ(lines[4].text, L"Creating a Shortcut on the Desktop.\r\n");
}

// Without the shortcut flags only the title, the separator and the folder line remain. D:\Apps
// holds no space, so it is left unquoted.
TEST_F(OptionSummary, WithoutShortcutsOnlyTheFirstThreeLines) {
    ov::InstallOptions options;
    options.product_title = L"Vestrilo 1.22";
    options.install_folder = L"D:\\Apps";
    const std::vector<ov::LogLine> lines = ov::BuildOptionSummary(options);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text, L"Installation Folder: D:\\Apps.\r\n"); // no blank, no quotes
}

TEST(QuotePathSpaces, AFolderTooLongToQuoteStaysUnquoted) {
    EXPECT_EQ(ov::QuotePathSpaces(L"C:\\a b"), L"\"C:\\a b\"");
    // 3 + 255 + 2 gives 260 characters with a space in them, yet the text comes back as it is,
    // while the short path above is quoted.
    const std::wstring longFolder = L"C:\\" + std::wstring(255, L'x') + L" y";
    EXPECT_EQ(ov::QuotePathSpaces(longFolder), longFolder);
}

} // namespace
