#include "framework/msgmap.hpp"

#include "framework/wnd.hpp"

namespace {
// Whether `entry` takes the message. Command entries (a handler without parameters) match a
// WM_COMMAND or WM_NOTIFY by notification code and control id; message entries match the
// message alone.
bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam, LPARAM lParam) {
    if (entry.message != message)
        return false;
    if (entry.handler)
        return true;
    if (message == WM_COMMAND)
        return entry.code == HIWORD(wParam) && entry.id == LOWORD(wParam);
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        return header && entry.code == header->code && entry.id == header->idFrom;
    }
    return false;
}
} // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The class's own table first, then its bases' tables: a derived class overrides by
    // handling the same message or command.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->message != 0; ++entry) {
            if (!Matches(*entry, message, wParam, lParam))
                continue;
            // Default() inside the handler needs the message; handlers may nest (SendMessage to
            // the same window), so the previous one comes back afterwards.
            MSG current = {};
            current.hwnd = m_hWnd;
            current.message = message;
            current.wParam = wParam;
            current.lParam = lParam;
            const MSG* previous = m_currentMsg;
            m_currentMsg = &current;
            LRESULT answer = 0;
            if (entry->handler) {
                answer = (this->*entry->handler)(wParam, lParam);
            } else {
                (this->*entry->command)();
            }
            m_currentMsg = previous;
            if (result)
                *result = answer;
            return TRUE;
        }
    }
    return FALSE;
}
