#include "dialogs/ConfirmDialog.h"

#include <QPushButton>

CConfirmDialog::CConfirmDialog(int templateId, const QString& caption, QWidget* parent)
    : CVelDialog(templateId, caption, 123, 29, parent) {
    QPushButton* ok = AddButton(DlgId::Ok, QStringLiteral("OK"), QRect(7, 7, 50, 14));
    QPushButton* cancel =
        AddButton(DlgId::Cancel, QString::fromUtf8("ｷｬﾝｾﾙ"), QRect(66, 7, 50, 14));
    // As in a Windows dialog, Enter presses the focused button, and OK when no other has focus.
    ok->setAutoDefault(true);
    cancel->setAutoDefault(true);
    ok->setDefault(true);
}
