// The uninstaller's own file and the folders that hold it. A running program cannot delete
// its own file, so a copy of it in the temporary folder does that once the uninstaller has
// ended: it waits for the uninstaller's process, deletes the program and removes the given
// folders that are empty by then. The copy is opened with FILE_FLAG_DELETE_ON_CLOSE and that
// handle is inherited by the copy's process alone, so the system deletes the copy when the
// copy's process ends, and nothing stays in the temporary folder.
#pragma once

#include <string>
#include <vector>

namespace demo {

// The switch that starts the copy's work: "/Finish PARENT-HANDLE PROGRAM [FOLDER...]".
inline constexpr wchar_t FinishSwitch[] = L"/Finish";

// Starts the copy for `program` (the running uninstaller) and `folders` (removed in order when
// empty). When no copy can be started, the program and folders are handed to the system to
// delete at the next restart instead. False when neither worked.
bool ScheduleSelfRemoval(const std::wstring& program, const std::vector<std::wstring>& folders);

// The copy's work, with the arguments after FinishSwitch. Answers the process's exit code:
// 0 when the program is gone, 1 when it could not be deleted, 2 for wrong arguments.
int FinishSelfRemoval(const std::vector<std::wstring>& args);

} // namespace demo
