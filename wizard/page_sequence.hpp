// The wizard's page order and its buttons, as plain rules the frame applies: which page a
// move lands on, and what the Back, Next and Cancel buttons say and allow on each page.
#pragma once

#include "app/install_state.hpp"

#include <string>

namespace ov {

// The pages, in wizard order.
enum WizardPage : int {
    PageStart = 0,
    PageMode = 1,
    PagePath = 2,
    PageShortcut = 3,
    PageInstall = 4,
    PageEnd = 5,
    WizardPageCount = 6,
};

// The page a move to `requested` from `current` lands on: the quick method (not `advanced`)
// skips the folder and shortcut pages, stepping on in the direction of the move.
int ResolvePageIndex(int requested, int current, bool advanced);

// What the frame's buttons say and allow.
struct WizardButtons {
    std::wstring back_caption;
    std::wstring next_caption;
    std::wstring cancel_caption;
    bool back_enabled = false;
    bool next_enabled = false;
};

// The buttons on page `page` (0-5) in the current interface language; `done` is the
// installation-done flag. In state NewerInstalled nothing can be installed: Next stays disabled.
WizardButtons ComputeWizardButtons(int page, bool done, InstallState state);

} // namespace ov
