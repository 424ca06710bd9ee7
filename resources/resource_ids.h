// Resource ids of the setup program's dialogs and their controls. Included by the .rc files and
// by the C++ code of the pages.
#ifndef OV_RESOURCES_RESOURCE_IDS_H
#define OV_RESOURCES_RESOURCE_IDS_H

// Dialog templates.
#define IDD_ABOUT 100
#define IDD_FRAME 102
#define IDD_START 132
#define IDD_PATH 133
#define IDD_SHORTCUT 134
#define IDD_INSTALL 135
#define IDD_MODE 136
#define IDD_END 137

// The frame's Back button (Next is IDOK, Cancel IDCANCEL).
#define IDC_BACK 3

// Controls of the pages (the pages share some ids, such as the status line).
#define IDC_STATUS 1003
#define IDC_PANEL_LINE 1002
#define IDC_PANEL_BACKGROUND 1005
#define IDC_BROWSE 1006
#define IDC_FOLDER 1007
#define IDC_FOLDER_GROUP 1008
#define IDC_FOLDER_PROMPT 1009
#define IDC_DESKTOP_SHORTCUT 1010
#define IDC_MENU_SHORTCUT 1011
#define IDC_MENU_GROUP 1012
#define IDC_PROGRESS 1014
#define IDC_LOG 1015
#define IDC_INFO 1016
#define IDC_QUICK 1018
#define IDC_ADVANCED 1019
#define IDC_COPYRIGHT 1020
#define IDC_METHOD_GROUP 1021
#define IDC_LANGUAGE_LABEL 1022
#define IDC_LANGUAGE 1023

// The About box's lines (1019 and 1020 are the About template's own numbers).
#define IDC_ABOUT_NAME 1019
#define IDC_ABOUT_COPYRIGHT 1020

// The system menu's About item.
#define IDM_ABOUT 16

#endif
