/*
 * Builds fixed-size modal dialogs laid out in dialog units and turns pressed controls into result
 * codes. The constructor measures the font for the base units, which MapDialogRect needs before
 * AddButton can place anything. A click, Esc or the close button ends in done() with a code, and
 * FindDialogButton works back from a code to its button through the "id" property that AddButton
 * sets.
 */
#include "dialogs/VelDialog.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QShowEvent>
#include <QVariant>

int DialogResultOfControl(int id) {
    // Slot ids move to their own range, 1003 giving 10001 + 1003 - 1000 = 10004; other ids pass
    // unchanged.
    if (id >= DlgId::SlotFirst && id <= DlgId::SlotLast)
        return DlgId::SlotResultFirst + id - DlgId::SlotFirst;
    return id;
}

QAbstractButton* FindDialogButton(QDialog* dialog, int code) {
    if (!dialog) return nullptr;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        QVariant id = button->property("id");
        if (id.isValid() && DialogResultOfControl(id.toInt()) == code) return button;
    }
    return nullptr;
}

CVelDialog::CVelDialog(int templateId, const QString& caption, int width, int height,
                       QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {
    // A modal pop-up with caption and system menu; no minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);
    setWindowTitle(caption);
    setFont(DialogFont());

    // The base units the Windows dialog manager derives from a dialog font: the average width
    // of the Latin letters and the full line height.
    QFontMetrics metrics(font());
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over 52 letters, rounded: 312 pixels give 12, then 13 / 2 = 6.
    m_baseX = qMax(1, (letters / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());

    setFixedSize(MapDialogRect(QRect(0, 0, width, height)).size());
}

QFont CVelDialog::DialogFont() {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QRect CVelDialog::MapDialogRect(const QRect& dlu) const {
    // Adding half the divisor rounds to nearest: 5 units at base 6 give 32 / 4 = 8.
    auto mapX = [this](int v) { return (v * m_baseX + 2) / 4; };
    auto mapY = [this](int v) { return (v * m_baseY + 4) / 8; };
    return QRect(mapX(dlu.x()), mapY(dlu.y()), mapX(dlu.width()), mapY(dlu.height()));
}

void CVelDialog::reject() {
    // QDialog's own reject would end with 0 instead of the cancel code.
    done(DlgId::Cancel);
}

QPushButton* CVelDialog::AddButton(int id, const QString& text, const QRect& dlu,
                                   QPushButton* button) {
    if (button) {
        button->setParent(this);
        button->setText(text);
    } else {
        button = new QPushButton(text, this);
    }
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setProperty("id", id);
    button->setGeometry(MapDialogRect(dlu));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { done(DialogResultOfControl(id)); });
    return button;
}

void CVelDialog::OnInitDialog() {
    // The first control in the focus chain that takes focus by Tab.
    QWidget* first = nextInFocusChain();
    // The focus chain is a ring, so coming back to the dialog means no tab stop was found.
    while (first && first != this && !(first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    if (first && first != this) first->setFocus(Qt::TabFocusReason);
}

void CVelDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as on restoring a minimised window, and
    // must not reset the focus.
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}
