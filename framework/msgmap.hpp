// Message maps: a small static table per window class that routes a window message (and, for
// WM_COMMAND and WM_NOTIFY, a notification code and a control id) to a member handler. A class
// reaches its table through GetMessageMap; the dispatcher walks from the class's table to its
// bases' tables and calls the first entry that matches. No global registry, no hidden state.
// An ON_MESSAGE entry takes every message of its kind (ON_MESSAGE(WM_COMMAND, ...) takes all
// commands); command entries take one notification code from one control id.
#pragma once

#include <windows.h>

class CWnd;

// Handler shapes.
using AFX_PMSG_CMD = void (CWnd::*)();                  // a command or control notification
using AFX_PMSG_MSG = LRESULT (CWnd::*)(WPARAM, LPARAM); // any message, raw parameters

struct AFX_MSGMAP_ENTRY {
    UINT message;         // WM_...; 0 ends the table
    UINT code;            // notification code for WM_COMMAND / WM_NOTIFY, else 0
    UINT id;              // control id for WM_COMMAND / WM_NOTIFY, else 0
    AFX_PMSG_CMD command; // set for commands and notifications
    AFX_PMSG_MSG handler; // set for messages
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*base)(); // the base class's map, or null at the root
    const AFX_MSGMAP_ENTRY* entries;
};

// In the class body.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
private:

// In the source file.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                                  \
        using ThisClass = theClass;                                                                                    \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                                              \
    { 0, 0, 0, nullptr, nullptr }                                                                                      \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                                         \
    return &map;                                                                                                       \
    }

// Entries. Command handlers are `void Fn()`; message handlers `LRESULT Fn(WPARAM, LPARAM)`.
#define ON_COMMAND_CODE(code, id, fn) {WM_COMMAND, (code), (id), static_cast<AFX_PMSG_CMD>(&ThisClass::fn), nullptr},
#define ON_BN_CLICKED(id, fn) ON_COMMAND_CODE(BN_CLICKED, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_COMMAND_CODE(CBN_SELCHANGE, id, fn)
#define ON_MESSAGE(message, fn) {(message), 0, 0, nullptr, static_cast<AFX_PMSG_MSG>(&ThisClass::fn)},
