// The hourglass for the length of a scope: long steps on the user-interface thread show it,
// and the previous cursor comes back when the scope ends.
#pragma once

#include <windows.h>

namespace ov {

class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

} // namespace ov
