#include "wizard/page_sequence.hpp"

#include "support/language.hpp"
#include "support/text_ids.hpp"

namespace ov {

// Example: quick method, from page 1 (Mode) to 2 steps up over 2 and 3 and lands on 4. Going back
// from 4 to 3 steps down and lands on 1.
int ResolvePageIndex(int requested, int current, bool advanced) {
    int index = requested;
    // A request for the current page is returned unchanged even when that page is normally
    // skipped.
    if (!advanced && index != current) {
        const int step = requested > current ? 1 : -1;
        // Ends because pages 1 and 4 next to the skipped pair are never skipped.
        while (index == PagePath || index == PageShortcut)
            index += step;
    }
    return index;
}

WizardButtons ComputeWizardButtons(int page, bool done, InstallState state) {
    WizardButtons buttons;
    buttons.back_caption = L"<  " + LoadText(TextBack);
    // Before installing, the install page's Next reads Install without the arrow.
    buttons.next_caption = (page == PageInstall && !done) ? LoadText(TextInstall) : LoadText(TextNext) + L"  >";
    buttons.cancel_caption = LoadText(done ? TextExit : TextCancel);
    // Before the installation, Back works on pages 1 to 5. Afterwards it works only on the end
    // page, so the install page cannot be reached to run again.
    buttons.back_enabled = (page > PageStart && !done) || page > PageInstall;
    // The end page never has Next; Cancel there reads Exit once done.
    buttons.next_enabled = page < PageEnd && state != InstallState::NewerInstalled;
    return buttons;
}

} // namespace ov
