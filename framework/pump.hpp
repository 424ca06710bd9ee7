// The message pre-translation of the application and the pump that long work on the
// user-interface thread runs between its steps.
#pragma once

#include <windows.h>

// Gives the dialog keys (Tab, Enter, Escape, arrows, mnemonics) to the dialog the message is
// for: the top-level dialog above msg->hwnd (IsDialogMessageW), which also covers its child
// pages. TRUE when the message was handled and must not be dispatched.
BOOL AfxPreTranslateMessage(MSG* msg);

// Removes and handles every pending message of this thread (pre-translation, then
// TranslateMessage and DispatchMessageW). On WM_QUIT it posts the quit message again with the
// same exit code and answers FALSE; otherwise TRUE.
BOOL AfxPumpPendingMessages();

// Registers the common control classes the program's templates use (ComboBoxEx, progress bar,
// standard controls); runs once per process before the first dialog.
void AfxInitCommonControls();
