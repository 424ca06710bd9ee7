// The installation journal on disk: the writer.
#include "engine/disk_journal.hpp"

#include <utility>

namespace ov {
namespace {

// Records reach the system's file cache with WriteFile, where they survive the end of the
// process however it ends (TerminateProcess, a crash). Flushing each to the disk as well would
// guard against a power loss, but costs about a third more installation time for a large
// payload under Wine: left to the file system.
constexpr bool FlushEveryRecord = false;

std::string ToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool KeyIsEmpty(HKEY key) {
    DWORD subkeys = 0, values = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys == 0 && values == 0;
}

// Deletes HKLM\<path> when it holds neither values nor subkeys.
void DeleteKeyIfEmpty(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const bool empty = KeyIsEmpty(key);
    RegCloseKey(key);
    if (empty)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

} // namespace

void RemoveJournalLocation() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, JournalLocationKey().c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, JournalLocationValue);
        RegCloseKey(key);
    }
    DeleteKeyIfEmpty(JournalLocationKey());
    DeleteKeyIfEmpty(JournalMakerKey());
}

std::wstring AttributesField(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return L"-";
    wchar_t text[9] = {};
    swprintf(text, 9, L"%08lx", static_cast<unsigned long>(attributes));
    return text;
}

std::wstring PathField(const std::wstring& path) { return path.empty() ? std::wstring(L"-") : path; }

DiskJournal::~DiskJournal() {
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

bool DiskJournal::Open(const std::wstring& backup_folder, int install_state) {
    path_ = backup_folder + L"\\" + DiskJournalName;
    file_ =
        CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    Write({L"OVJ1", std::to_wstring(install_state)});
    HKEY key = nullptr;
    bool named = false;
    if (file_ != INVALID_HANDLE_VALUE && RegCreateKeyExW(HKEY_LOCAL_MACHINE, JournalLocationKey().c_str(), 0, nullptr,
                                                         0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        named =
            RegSetValueExW(key, JournalLocationValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(backup_folder.c_str()),
                           DWORD((backup_folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    if (!named) {
        Finish();
        return false;
    }
    return true;
}

void DiskJournal::Write(std::initializer_list<std::wstring> fields, bool deferred) {
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    std::wstring line;
    for (const std::wstring& field : fields) {
        if (!line.empty())
            line += L'\t';
        line += field;
    }
    if (deferred) {
        deferred_ += ToUtf8(line) + "\r\n";
        return;
    }
    const std::string bytes = std::exchange(deferred_, std::string()) + ToUtf8(line) + "\r\n";
    DWORD written = 0;
    if (!WriteFile(file_, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size()) {
        // A journal with a gap would undo the wrong things: none at all is better.
        Finish();
        return;
    }
    if (FlushEveryRecord)
        FlushFileBuffers(file_);
}

void DiskJournal::Finish() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    if (!path_.empty()) {
        DeleteFileW(path_.c_str());
        path_.clear();
        RemoveJournalLocation();
    }
}

} // namespace ov
