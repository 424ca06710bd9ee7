// The contract every page of the wizard keeps with the frame: a child dialog from its own
// template that re-texts itself on request (UpdateTexts) and fits its controls into the common
// page area once (GrowControls). What a page exchanges with the setup context goes through its
// data exchange only.
#pragma once

#include "framework/dialog.hpp"

class CInstallApp;

class CWizardPage : public CDialog {
public:
    explicit CWizardPage(UINT templateId) : CDialog(templateId) {}

    // Sets every text of the page from the catalogue in the current language.
    virtual void UpdateTexts() = 0;
    // The page area is `dx` pixels wider and `dy` pixels taller than the page's own template:
    // widen, lengthen or move the controls accordingly.
    virtual void GrowControls(int dx, int dy) = 0;

    // Enter and Escape inside a page belong to the frame: they are passed on to it.
    void OnOK() override;
    void OnCancel() override;

protected:
    // Moves the edges of control `id` by the given pixels (left, top, right, bottom), without
    // repainting.
    void MoveControlEdges(int id, int left, int top, int right, int bottom);
    // The usual growth of a page's status line: right edge by dx, the whole line down by dy.
    void GrowStatusLine(int dx, int dy);

    // The setup context (the application object).
    static CInstallApp& App();
};
