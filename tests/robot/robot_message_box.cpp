// Message boxes (caption, text, icon, buttons, the answer) and the system menu.
#include "tests/robot/robot.hpp"
#include "tests/robot/robot_capture.hpp"

#include <cstdlib>

namespace ov::robot {

namespace {

// Links each box_icon to the stock icon resource it is compared with. The array order also settles
// ties in icon_by_picture.
struct system_icon {
    box_icon icon;
    LPCWSTR resource;
};
const system_icon system_icons[] = {
    {box_icon::question, IDI_QUESTION},
    {box_icon::exclamation, IDI_EXCLAMATION},
    {box_icon::error, IDI_ERROR},
    {box_icon::information, IDI_INFORMATION},
};

// The first visible Static child, in window order, whose style type is SS_ICON. Null if there is
// none.
HWND icon_static(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (class_of(child) == L"Static" && IsWindowVisible(child) &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return child;
    return nullptr;
}

// Mean difference per colour byte between two pictures of the same size.
double difference(const detail::pixels& a, const detail::pixels& b) {
    long long sum = 0;
    for (std::size_t i = 0; i < a.bgr.size(); ++i)
        sum += std::abs(int(a.bgr[i]) - int(b.bgr[i]));
    // Assumes both pictures have the same size. icon_by_picture ensures this by rendering at the
    // captured size.
    return a.bgr.empty() ? 0.0 : double(sum) / double(a.bgr.size());
}

// The icon that the static shows, by its pixels: each system icon drawn on the static's own
// background, compared with what the screen shows. Icon handles are per process, so another
// process's handle cannot be compared with ours.
std::optional<box_icon> icon_by_picture(HWND icon_window) {
    RECT area{};
    GetWindowRect(icon_window, &area);
    const detail::pixels shown = detail::capture_screen(area);
    // The background is read from the top-left pixel, whose first three bytes are blue, green and
    // red.
    const COLORREF background = RGB(shown.bgr[2], shown.bgr[1], shown.bgr[0]); // top-left corner
    std::optional<box_icon> best;
    double best_difference = 4.0; // beyond this mean difference nothing counts as the same icon
    for (const system_icon& candidate : system_icons) {
        // With a null instance, LoadIconW returns the stock system icon.
        HICON icon = LoadIconW(nullptr, candidate.resource);
        const detail::pixels drawn = detail::render(
            shown.width, shown.height, background,
            [](HDC dc, const void* data) {
                DrawIconEx(dc, 0, 0, static_cast<HICON>(const_cast<void*>(data)), 0, 0, 0, nullptr, DI_NORMAL);
            },
            icon);
        const double d = difference(shown, drawn);
        // A strict comparison, so on equal scores the earlier candidate in system_icons wins.
        if (d < best_difference) {
            best_difference = d;
            best = candidate.icon;
        }
    }
    return best;
}

box_icon icon_of(HWND box) {
    HWND icon_window = icon_static(box);
    if (!icon_window)
        return box_icon::none;
    DWORD_PTR handle = 0;
    // Gives up after 5 s or when the program hangs. The handle then stays 0 and the icon counts as
    // none.
    SendMessageTimeoutW(icon_window, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &handle);
    if (!handle)
        return box_icon::none;
    // A match by handle first. When no handle matches, the pixels decide.
    for (const system_icon& candidate : system_icons)
        if (reinterpret_cast<HICON>(handle) == LoadIconW(nullptr, candidate.resource))
            return candidate.icon;
    // The box may show before it has painted its icon: look again for a while.
    std::optional<box_icon> seen;
    try {
        // Polls every 25 ms for up to 2 s. Without a match, the icon is reported as unknown rather
        // than failing.
        wait_until([&] { return (seen = icon_by_picture(icon_window)).has_value(); },
                   "the message box's icon to look like a system icon", milliseconds(2000));
    } catch (const timeout_failure&) {
        return box_icon::unknown;
    }
    return *seen;
}

struct button_entry {
    int id;
    const char* name;
};
constexpr button_entry button_names[] = {
    {IDOK, "ok"},   {IDCANCEL, "cancel"}, {IDABORT, "abort"},       {IDRETRY, "retry"},       {IDIGNORE, "ignore"},
    {IDYES, "yes"}, {IDNO, "no"},         {IDTRYAGAIN, "tryagain"}, {IDCONTINUE, "continue"},
};

} // namespace

// Every value not listed, and box_icon::unknown, ends at the final return as "unknown".
const char* name_of(box_icon icon) {
    switch (icon) {
    case box_icon::none:
        return "none";
    case box_icon::question:
        return "question";
    case box_icon::exclamation:
        return "exclamation";
    case box_icon::error:
        return "error";
    case box_icon::information:
        return "information";
    case box_icon::unknown:
        break;
    }
    return "unknown";
}

message_box_info read_message_box(HWND box) {
    if (!is_message_box(box))
        throw failure("not a message box");
    message_box_info info;
    info.caption = text_of(box);
    info.text = text_of(GetDlgItem(box, message_box_text_id));
    // The button list keeps window order and skips hidden buttons.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (class_of(child) == L"Button" && IsWindowVisible(child))
            info.buttons.push_back(GetDlgCtrlID(child));
    info.icon = icon_of(box);
    return info;
}

void answer(HWND box, int button_id) {
    HWND button = GetDlgItem(box, button_id);
    // Refuses an id that is missing, is not a Button or is hidden. button_name gives "?" for an id
    // outside the table.
    if (!button || class_of(button) != L"Button" || !IsWindowVisible(button))
        throw failure(std::string("the message box has no button '") + button_name(button_id) + "'");
    click(button);
}

// An exact, case-sensitive match of the UTF-8 name: "yes" is found, "Yes" is not.
std::optional<int> button_named(const std::wstring& name) {
    for (const button_entry& entry : button_names)
        if (utf8(name) == entry.name)
            return entry.id;
    return std::nullopt;
}

const char* button_name(int button_id) {
    for (const button_entry& entry : button_names)
        if (entry.id == button_id)
            return entry.name;
    return "?";
}

std::vector<menu_item> system_menu_items(HWND window) {
    // FALSE returns the window's current system menu without resetting it.
    HMENU menu = GetSystemMenu(window, FALSE);
    // -1 stands for both no menu and a failed count. The error code from GetLastError goes into
    // the message.
    const int count = menu ? GetMenuItemCount(menu) : -1;
    if (count < 0)
        throw failure("the system does not hand out the system menu of another process's window (error " +
                      std::to_string(GetLastError()) + ")");
    std::vector<menu_item> items;
    for (int position = 0; position < count; ++position) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        // One character short of the buffer, leaving room for the terminator. Longer item texts
        // come back cut to 255 characters.
        info.cch = 255;
        if (!GetMenuItemInfoW(menu, position, TRUE, &info))
            throw failure("cannot read item " + std::to_string(position) + " of the system menu");
        menu_item item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        // A separator has no command, so it reports 0, as menu_item documents.
        item.command = item.separator ? 0 : info.wID;
        item.text = text;
        item.grayed = (info.fState & MFS_GRAYED) != 0;
        items.push_back(item);
    }
    return items;
}

} // namespace ov::robot
