// The value that names the journal of an installation under way.
#include "engine/journal_location.hpp"

#include "support/identity.hpp"

#include <windows.h>
#include <shlwapi.h>

namespace ov {

std::wstring JournalMakerKey() { return std::wstring(L"Software\\") + maker_folder; }

// Named by the constants alone: the uninstaller links no more of the support library than that.
std::wstring JournalLocationKey() { return JournalMakerKey() + L"\\" + product_name; }

std::wstring ReadJournalLocation() {
    wchar_t folder[MAX_PATH] = {};
    DWORD type = 0;
    DWORD bytes = sizeof folder - sizeof(wchar_t);
    if (SHGetValueW(HKEY_LOCAL_MACHINE, JournalLocationKey().c_str(), JournalLocationValue, &type, folder, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return folder;
}

} // namespace ov
