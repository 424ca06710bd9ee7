// The product's registration run: the installed main program is started once with
// " /Register /Background", registers itself (file types and the like) and ends with -10.
#pragma once

#include "engine/journal.hpp"
#include "engine/message_pump.hpp"
#include "support/instances.hpp"

#include <functional>
#include <string>

namespace ov {

// The exit code of a successful registration run.
inline constexpr DWORD RegistrationSuccessCode = static_cast<DWORD>(-10);

// The command line of the run: the program path, in double quotes when it holds a blank,
// followed by " /Register /Background". Empty when the path is empty or too long for the
// shell's MAX_PATH buffers (a cut path would start another program).
std::wstring RegistrationCommandLine(const std::wstring& program_path);

// Runs the program at `program_path` as a Registration action of the journal and waits for it
// without time limit, giving `pump` (may be empty) the window messages that arrive meanwhile so
// that the windows stay alive. The instance mutex of `lock` (may be null) is let go of for the
// run, so that the program may start while this setup program runs, and taken again without
// waiting afterwards in every case. True when the program ran and ended with
// RegistrationSuccessCode.
bool RunRegistration(InstallJournal& journal, const std::wstring& program_path, InstanceLock* lock,
                     const MessagePump& pump = {});

} // namespace ov
