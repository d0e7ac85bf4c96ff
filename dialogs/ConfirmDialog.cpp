#include "dialogs/ConfirmDialog.h"

#include <QLabel>
#include <QPushButton>

CConfirmDialog::CConfirmDialog(int templateId, const QString& caption, QWidget* parent)
    : CVelDialog(templateId, caption, 123, 45, parent) {
    // The question in the dialog too: a window manager may cut the title short, and without one
    // there is no title at all.
    auto* question = new QLabel(caption, this);
    question->setObjectName(QStringLiteral("question"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setGeometry(MapDialogRect(QRect(7, 4, 109, 16)));

    QPushButton* ok = AddButton(DlgId::Ok, QStringLiteral("OK"), QRect(7, 23, 50, 14));
    QPushButton* cancel =
        AddButton(DlgId::Cancel, QString::fromUtf8("ｷｬﾝｾﾙ"), QRect(66, 23, 50, 14));
    // As in a Windows dialog, Enter presses the focused button, and OK when no other has focus.
    ok->setAutoDefault(true);
    cancel->setAutoDefault(true);
    ok->setDefault(true);
}
