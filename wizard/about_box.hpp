// The About box the frame opens from its system menu: the setup program's name, version and
// copyright from its own version resource.
#pragma once

#include "framework/dialog.hpp"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
};
