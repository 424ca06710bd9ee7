// The installation journal on disk: written ahead, one record per action before the action is
// taken, so that the next start of the setup program can put the machine back when a run was
// ended half-way (power loss, the task manager, a crash).
//
// The file "journal.txt" lies in the run's backup folder (below <Windows>\Temp, changeable by
// administrators only) beside the backups it names. A value under HKEY_LOCAL_MACHINE, which
// only administrators can write, names that folder while a run is under way; the next start
// finds the journal through it alone.
//
// Format: UTF-8 text, one record a line ending in CR LF, fields separated by a tab, the path
// (which may hold anything but a tab or a line end) always last. Each record is written with
// WriteFile before its action; "C" follows an action that was carried out.
//
//   OVJ1 <tab> state                    header: 0 fresh installation, 1 reinstallation, 2 update
//   D <tab> path                        a folder is about to be created
//   F <tab> kind <tab> mode <tab> attributes <tab> backup <tab> path
//                                       a file is about to be backed up and written: kind is the
//                                       archive's entry kind, mode M (the earlier file is moved
//                                       to the backup), C (adopted: only copied, the file is
//                                       never written) or R (copied, then replaced: the uninstall
//                                       log); attributes are the earlier file's, as 8 hexadecimal
//                                       digits, or "-" when there was none; backup "-" for none
//   B                                   the copy of the newest R or C record is complete
//   I <tab> path, M <tab> path, T <tab> path
//                                       the installation folder, the start-menu folder and the
//                                       run's temporary folder (after the header)
//   S <tab> kind <tab> attributes <tab> backup <tab> path
//                                       an earlier shortcut at path is about to be moved away
//                                       (kind: 2 program, 3 uninstaller, 4 desktop)
//   L <tab> kind <tab> existed <tab> path
//                                       a shortcut is about to be saved at path (existed: 0, 1)
//   K <tab> existed <tab> backup <tab> name
//                                       the product's Uninstall subkey `name` is about to be saved
//                                       (backup: a hive file) and written
//   V <tab> type <tab> data <tab> name  one value of that subkey as it was (data in hexadecimal)
//   H                                   the subkey's earlier content is completely recorded
//   G <tab> path                        the product's registration run of the program at path
//   C <tab> ok                          the newest action was carried out (ok 1) or failed (0)
//   E                                   the installation is complete: nothing is to be undone,
//                                       only the backups are left to delete
//
// What the next start does with a journal it finds:
// - with "E": the installation was complete; the backups left are deleted, nothing is undone;
// - otherwise every action is undone, newest first: new files and links deleted, earlier files
//   and links put back from their backups with the attributes recorded, created folders
//   removed when empty, the Uninstall subkey deleted (new) or given back its recorded values
//   (the saved hive is restored first, as a rollback within the run does; the values make the
//   key right where a hive cannot be restored). The registration run ("G") is undone by the
//   programs themselves: the new main program is run with "/Unregister" before the files go
//   back, and the earlier installation's main program, once back, with "/Register /Background",
//   so that what the product registered is what the earlier version had registered (for a
//   reinstallation the same; for an update the older version's; for a fresh installation
//   nothing);
// - a journal whose folder is not a run folder of <Windows>\Temp, is reached through a link or
//   is open to others than administrators, or which names a place outside the product's places
//   or a backup outside its folder, is not applied at all; a journal that could not be applied
//   completely keeps its remaining backups. Both stay, with the location value, and the
//   setup program reports them and ends; the uninstaller refuses to run meanwhile.
#pragma once

#include "engine/journal_location.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace ov {

// The name of the journal file inside the run's backup folder.
inline constexpr wchar_t DiskJournalName[] = L"journal.txt";

// The journal file of one run. Every record is written at once; a record that cannot be
// written turns the journal off (Good() false) and the run goes on as it did before there was
// a journal on disk.
class DiskJournal {
public:
    DiskJournal() = default;
    ~DiskJournal();
    DiskJournal(const DiskJournal&) = delete;
    DiskJournal& operator=(const DiskJournal&) = delete;

    // Creates the journal in `backup_folder`, writes its header and names the folder in the
    // location value. False when either cannot be done (nothing is left then).
    bool Open(const std::wstring& backup_folder, int install_state);
    bool Good() const { return file_ != INVALID_HANDLE_VALUE; }

    // Writes one record: the fields joined by tabs. A deferred record (a completion, which
    // the recovery does not need) goes out with the next record, in the same WriteFile.
    void Write(std::initializer_list<std::wstring> fields, bool deferred = false);

    // The run is over (complete or rolled back in-process): the journal file and the location
    // value are removed.
    void Finish();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
    std::string deferred_;
};

// The text forms of a record's fields.
std::wstring AttributesField(DWORD attributes);   // "-" for INVALID_FILE_ATTRIBUTES
std::wstring PathField(const std::wstring& path); // "-" for an empty path

// What the start-up recovery did.
struct RecoveryReport {
    bool found = false;              // a journal of an interrupted installation was there
    bool rolled_back = false;        // it was applied completely and removed
    bool completed = false;          // the installation had been complete: only backups were removed
    std::wstring folder;             // its folder
    std::vector<std::wstring> lines; // one line for each action undone or refused
};

// Looks for the journal of an interrupted installation and puts the machine back as it was
// before that installation: earlier files back from their backups with their attributes, new
// files and folders removed, the Uninstall key and the shortcuts as they were, the product's
// registration as the earlier program made it. Then removes the journal, its backups and the
// location value. A journal that cannot be trusted or applied completely is kept, with the
// location value, and reported.
RecoveryReport RecoverInterruptedInstallation();

} // namespace ov
