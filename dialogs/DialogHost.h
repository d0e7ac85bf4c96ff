// Runs the game's modal dialogs for the document: the About box (100), the slot choosers (130,
// 131) and the confirmations (132..134). A dialog is created on first use and kept; it is shown
// with QDialog::exec(), a nested event loop, so the view's timer keeps ticking meanwhile.
#pragma once

#include <QPointer>
#include <functional>
#include <map>

#include "engine/Platform.h"

class CVelApp;
class QAbstractButton;
class QDialog;
class QWidget;

// The button of `dialog` that ends it with `code` (10001..10008, 1 or 2), or nullptr.
QAbstractButton* FindDialogButton(QDialog* dialog, int code);

// Gives `widget` the keyboard focus and makes its window the active one.
void ReturnFocusTo(QWidget* widget);

class CQtDialogHost : public IVelDialogHost {
  public:
    // The choosers label their buttons from `app`'s slot labels each time they are shown.
    // `parent` (may be null) is the window the dialogs are centred over.
    explicit CQtDialogHost(const CVelApp& app, QWidget* parent = nullptr);
    ~CQtDialogHost() override;
    CQtDialogHost(const CQtDialogHost&) = delete;
    CQtDialogHost& operator=(const CQtDialogHost&) = delete;

    // Returns the code the dialog ended with, or -1 for a template this program does not have
    // (or a dialog that is already open).
    int DoModal(int templateId) override;

    // The window later dialogs are centred over; call it while no dialog is open.
    void SetParent(QWidget* parent);
    // The widget that gets the keyboard focus back, in an active window, whenever the last open
    // dialog has closed (without a window manager nothing would give it back).
    void SetFocusAfter(QWidget* widget) { m_focusAfter = widget; }
    // True while a dialog's event loop runs.
    bool InDialog() const override { return m_depth > 0; }
    // The dialog for `templateId`, created when needed; nullptr for an unknown template.
    QDialog* Dialog(int templateId);

    // Called once the dialog is on screen and its event loop runs; a headless driver answers
    // the dialog from here by pressing one of its buttons.
    std::function<void(QDialog* dialog, int templateId)> m_onShown;

  private:
    const CVelApp& m_app;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_focusAfter;
    std::map<int, QPointer<QDialog>> m_dialogs;
    int m_depth = 0;
};
