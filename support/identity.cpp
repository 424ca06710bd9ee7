/*
 * Supplies the product's names, titles and uninstall key name from the product constants, and
 * reads version resources. ReadVersionInfo fits the file's path into a MAX_PATH buffer, binds the
 * three version functions once per process, loads the whole resource and takes its first
 * translation entry to name the string block. It then fills each asked item from that block and
 * from the fixed file information. GetApplicationDisplayName tries the application name, then the
 * program's version display text, then the module's base name.
 */
#include "support/identity.hpp"

#include "support/text_ids.hpp"
#include "framework/winapp.hpp"
#include "support/language.hpp"
#include "support/runtime/system_dlls.hpp"

#include <cwchar>
#include <vector>

namespace ov {

namespace {

constexpr wchar_t en_dash_separator[] = L" \u2013 ";
constexpr std::uint32_t vs_ff_debug = 0x01;        // VS_FF_DEBUG
constexpr std::uint32_t vs_ff_prerelease = 0x02;   // VS_FF_PRERELEASE
constexpr std::uint32_t vs_ff_privatebuild = 0x08; // VS_FF_PRIVATEBUILD

// The path the version resource is read from, in a buffer of MAX_PATH characters as the
// version functions expect it.
bool VersionFilePath(const wchar_t* path, wchar_t (&buffer)[MAX_PATH]) {
    if (path) {
        // A longer path is refused rather than cut: its first 259 characters may well name another
        // file, whose version would then be reported as this one's.
        if (wcsnlen(path, MAX_PATH) >= MAX_PATH)
            return false;
        ::lstrcpynW(buffer, path, MAX_PATH);
        return true;
    }
    // GetModuleFileNameW answers MAX_PATH when it had to cut the path and 0 on failure, so only a
    // complete path passes.
    DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH;
}

// The version functions, bound on first use from version.dll in the system folder: the program
// does not import version.dll, which Windows would otherwise look for beside the program first
// (support/runtime/system_dlls.hpp).
struct VersionFunctions {
    DWORD(WINAPI* size)(LPCWSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* read)(LPCWSTR, DWORD, DWORD, LPVOID) = nullptr;
    BOOL(WINAPI* query)(LPCVOID, LPCWSTR, LPVOID*, PUINT) = nullptr;
};

template <class Function> void Bind(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Null when version.dll or one of its functions cannot be had.
const VersionFunctions* Version() {
    // Bound once in a function-local static; a failed load or lookup stays cached and is never
    // retried.
    static const VersionFunctions functions = [] {
        VersionFunctions bound;
        if (const HMODULE module = LoadSystemLibrary(L"version.dll")) {
            Bind(module, "GetFileVersionInfoSizeW", bound.size);
            Bind(module, "GetFileVersionInfoW", bound.read);
            Bind(module, "VerQueryValueW", bound.query);
        }
        return bound;
    }();
    // Callers get the table only when all three functions were found, so they can call each
    // pointer without checking it.
    return functions.size && functions.read && functions.query ? &functions : nullptr;
}

// One string of the version resource's string block; false when it is absent.
bool QueryString(const std::vector<BYTE>& data, const std::wstring& block, const wchar_t* item, std::wstring& value) {
    std::wstring query = block + L"\\" + item;
    void* pointer = nullptr;
    UINT length = 0;
    // Version() is called without a null check: callers must have got a non-null Version() first,
    // as ReadVersionInfo does.
    if (!Version()->query(data.data(), query.c_str(), &pointer, &length) || !pointer)
        return false;
    // The length counts characters and may include the terminating null.
    const wchar_t* text = static_cast<const wchar_t*>(pointer);
    // wcsnlen stops at `length` so text without a terminating null is not read past its end.
    value.assign(text, wcsnlen(text, length));
    return true;
}

} // namespace

std::wstring GetProductText(bool nameOnly) { return nameOnly ? product_name : product_title; }

std::wstring MakeUninstallKeyName(std::wstring_view productName, unsigned majorVersion) {
    std::wstring name(productName);
    // The decimal digits of the classic locale are '0' to '9' only. (The runtime's wide digit test
    // also accepts other scripts' digits and superscripts, so it is not asked.)
    if (name.empty() || name.back() < L'0' || name.back() > L'9') {
        // Example: "Vestrilo" with major version 1 gives "Vestrilo 1"; "Tool2" stays as it is; an
        // empty name gives " 1".
        name += L' ';
        name += std::to_wstring(majorVersion);
    }
    return name;
}

std::wstring GetUninstallKeyName() {
    // A key name given by the project wins over the rule, even when it lacks the major version.
    if (uninstall_key_name[0] != L'\0')
        return uninstall_key_name;
    return MakeUninstallKeyName(product_name, version_parts[0]);
}

std::wstring MakeApplicationTitle(std::wstring_view text0, bool withProduct) {
    std::wstring title(text0);
    if (withProduct) {
        title += en_dash_separator;
        title += GetProductText(false);
    }
    return title;
}

std::wstring GetApplicationTitle(bool withProduct) {
    return MakeApplicationTitle(LoadText(TextInstaller), withProduct);
}

// The marks a build's file flags add to its display text.
static std::wstring BuildMarks(std::uint32_t fileFlags) {
    std::wstring text;
    // Private comes before Debug: flags 0x09 give " – Private – Debug"; the pre-release bit adds
    // no mark.
    if (fileFlags & vs_ff_privatebuild) {
        text += en_dash_separator;
        text += L"Private";
    }
    if (fileFlags & vs_ff_debug) {
        text += en_dash_separator;
        text += L"Debug";
    }
    return text;
}

std::wstring MakeVersionDisplayText(std::wstring_view productName, std::wstring_view productVersion,
                                    std::uint32_t fileFlags) {
    std::wstring text(productName);
    text += L' ';
    text += productVersion;
    // Example: "X", "1.0" and flags 0x08 give "X 1.0 – Private".
    return text + BuildMarks(fileFlags);
}

bool ReadVersionInfo(VersionInfo& info, const wchar_t* path) {
    const std::uint32_t items = info.items;
    const bool wantDisplay = items & VersionItemDisplayText;

    // Asked fields are emptied first so that an early return leaves them empty; version_number is
    // zeroed whatever is asked, file_flags is left alone.
    info.version_number = 0;
    if (wantDisplay)
        info.display_text.clear();
    if (items & VersionItemName)
        info.name.clear();
    if (items & VersionItemVersion)
        info.version.clear();
    if (items & VersionItemDescription)
        info.description.clear();
    if (items & VersionItemCopyright)
        info.copyright.clear();

    wchar_t file[MAX_PATH] = {};
    if (!VersionFilePath(path, file))
        return false;

    const VersionFunctions* version = Version();
    if (!version)
        return false;
    DWORD ignored = 0;
    DWORD size = version->size(file, &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> data;
    // An allocation failure answers false instead of letting bad_alloc escape.
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!version->read(file, 0, size, data.data()))
        return false;

    void* pointer = nullptr;
    UINT length = 0;
    // The translation table must hold at least one language and code page pair of two WORDs; only
    // the first pair is used.
    if (!version->query(data.data(), L"\\VarFileInfo\\Translation", &pointer, &length) || !pointer ||
        length < 2 * sizeof(WORD)) {
        return false;
    }
    const WORD* translation = static_cast<const WORD*>(pointer);
    wchar_t block[32];
    // Example: language 0x0409 and code page 0x04B0 give "\StringFileInfo\040904B0", 24
    // characters, within the 32 of the buffer.
    std::swprintf(block, 32, L"\\StringFileInfo\\%04hX%04hX", translation[0], translation[1]);

    // A missing item only clears result; the remaining items are still read and filled.
    bool result = true;
    if (items & (VersionItemDisplayText | VersionItemName)) {
        std::wstring value;
        result = QueryString(data, block, L"ProductName", value);
        if (result) {
            if (wantDisplay)
                info.display_text = value;
            if (items & VersionItemName)
                info.name = value;
        }
    }
    if (items & (VersionItemDisplayText | VersionItemVersion)) {
        std::wstring value;
        if (QueryString(data, block, L"ProductVersion", value)) {
            // The display text is built in place: ProductName, then a blank and ProductVersion,
            // then the build marks of the fixed flags.
            if (wantDisplay)
                info.display_text += L' ' + value;
            if (items & VersionItemVersion)
                info.version = value;
        } else {
            result = false;
        }
    }
    if (items & (VersionItemDisplayText | VersionItemNumber | VersionItemFlags)) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedLength = 0;
        if (version->query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed &&
            fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
            if (items & VersionItemNumber) {
                info.version_number = (std::uint64_t(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
            }
            // Masking keeps only the flag bits the resource declares valid.
            std::uint32_t flags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
            if (items & VersionItemFlags)
                info.file_flags = flags;
            if (wantDisplay)
                info.display_text += BuildMarks(flags);
        } else {
            result = false;
        }
    }
    if (items & VersionItemDescription) {
        if (!QueryString(data, block, L"FileDescription", info.description))
            result = false;
    }
    if (items & VersionItemCopyright) {
        if (!QueryString(data, block, L"LegalCopyright", info.copyright))
            result = false;
    }
    return result;
}

std::wstring AdjustPreReleaseSpelling(std::wstring text, std::uint32_t fileFlags, LANGID languageId) {
    // The accent stays for a French interface or a build without the pre-release flag.
    if (!(fileFlags & vs_ff_prerelease) || PRIMARYLANGID(languageId) == LANG_FRENCH)
        return text;
    static constexpr std::wstring_view accented = L"b\u00EAta";
    // The search resumes after the four characters of the match, so "bêta … bêta" has both
    // replaced; the replacement keeps the length, so positions stay valid.
    for (size_t at = text.find(accented); at != std::wstring::npos; at = text.find(accented, at + 4)) {
        text[at + 1] = L'e';
    }
    return text;
}

std::wstring GetApplicationDisplayName() {
    const wchar_t* appName = AfxGetAppName();
    if (appName && *appName)
        return appName;

    VersionInfo info;
    info.items = VersionItemDisplayText | VersionItemFlags;
    // The spelling follows the current interface language, not the user's default one.
    if (ReadVersionInfo(info))
        return AdjustPreReleaseSpelling(info.display_text, info.file_flags, GetLanguageId());
    return AfxGetModuleBaseName();
}

} // namespace ov
