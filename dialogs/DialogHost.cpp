/*
 * Creates the game's dialogs by template number, keeps them and runs them modally. DoModal gets
 * the dialog from Dialog, runs its nested event loop and returns its result code. The map holds
 * QPointers, so a dialog destroyed along with its parent reads as null and is built anew on the
 * next request.
 */
#include "dialogs/DialogHost.h"

#include <QTimer>
#include <QWidget>

#include "dialogs/AboutDlg.h"
#include "dialogs/AppYesNo.h"
#include "dialogs/DataLoad.h"
#include "dialogs/LoadYesNo.h"
#include "dialogs/SaveData.h"
#include "dialogs/SaveTesNo.h"

void ReturnFocusTo(QWidget* widget) {
    if (!widget || !widget->isVisible()) return;
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

CQtDialogHost::CQtDialogHost(const CVelApp& app, QWidget* parent) : m_app(app), m_parent(parent) {}

CQtDialogHost::~CQtDialogHost() {
    // Dialogs that a deleted parent took with it are null here.
    for (auto& [id, dialog] : m_dialogs)
        delete dialog.data();
}

void CQtDialogHost::SetParent(QWidget* parent) {
    m_parent = parent;
    // The flags are passed again because setParent with a parent alone clears the window flags,
    // which would embed the dialog in its parent.
    for (auto& [id, dialog] : m_dialogs)
        if (dialog) dialog->setParent(parent, dialog->windowFlags());
}

QDialog* CQtDialogHost::Dialog(int templateId) {
    // operator[] adds an empty entry even for an unknown number, so the default case has to erase
    // it.
    QPointer<QDialog>& slot = m_dialogs[templateId];
    if (slot) return slot;
    QWidget* parent = m_parent.data();
    switch (templateId) {
        case 100:
            slot = new CAboutDlg(parent);
            break;
        case 130:
            slot = new CDataLoad(m_app, parent);
            break;
        case 131:
            slot = new CSaveData(m_app, parent);
            break;
        case 132:
            slot = new CLoadYesNo(parent);
            break;
        case 133:
            slot = new CSaveTesNo(parent);
            break;
        case 134:
            slot = new CAppYesNo(parent);
            break;
        default:
            m_dialogs.erase(templateId);
            return nullptr;
    }
    return slot;
}

int CQtDialogHost::DoModal(int templateId) {
    QPointer<QDialog> dialog = Dialog(templateId);
    if (!dialog || dialog->isVisible()) return -1;
    if (m_onShown) {
        // Fires inside exec()'s loop, after the dialog has been shown.
        QTimer::singleShot(0, dialog, [this, dialog, templateId] {
            // The dialog may have closed before the timer fires, so its state is checked again.
            if (m_onShown && dialog && dialog->isVisible()) m_onShown(dialog, templateId);
        });
    }
    // Counts nested loops: when one dialog opens another the depth is 2, and focus goes back only
    // after the outer one ends.
    ++m_depth;
    int result = dialog->exec();
    --m_depth;
    if (m_depth == 0) ReturnFocusTo(m_focusAfter);
    return result;
}
