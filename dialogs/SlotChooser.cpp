#include "dialogs/SlotChooser.h"

#include <QKeyEvent>
#include <QPushButton>

#include "engine/Sjis.h"
#include "engine/VelApp.h"

CSlotChooser::CSlotChooser(int templateId, const QString& caption, const CVelApp& app,
                           QWidget* parent)
    : CVelDialog(templateId, caption, 177, 87, parent), m_app(app) {
    // Created in tab order: cancel first, then the slots column by column.
    AddButton(DlgId::Cancel, QString::fromUtf8("ｷｬﾝｾﾙ"), QRect(120, 7, 50, 14));
    for (int k = 0; k < 8; ++k) {
        QRect dlu(k < 4 ? 7 : 62, 7 + 18 * (k % 4), 50, 14);
        m_slots[k] = AddButton(DlgId::SlotFirst + k, QString(), dlu);
    }
}

void CSlotChooser::OnInitDialog() {
    for (int k = 0; k < 8; ++k)
        m_slots[k]->setText(QString::fromStdString(SjisToUtf8(m_app.m_slotLabels[k])));
    CVelDialog::OnInitDialog();
}

void CSlotChooser::keyPressEvent(QKeyEvent* event) {
    // There is no default button: Enter presses the button that has the focus, and only that.
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled()) button->click();
            return;
        }
    }
    CVelDialog::keyPressEvent(event);
}
