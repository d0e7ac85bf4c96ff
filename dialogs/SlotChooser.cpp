/*
 * Shows eight save slots as buttons, either in the plain template arrangement or enlarged with
 * picture, time and text line. OnInitDialog picks between the two from the application's records,
 * hands each button its label and record, and has LayOut size everything to match. The button
 * keeps its own prepared copy of what it draws, so painting does not go back to the record. The
 * constants for picture size, padding and text width tie LayOut to paintEvent and must stay in
 * step.
 */
#include "dialogs/SlotChooser.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "engine/VelApp.h"

namespace {

constexpr int kPad = 4;
// LayOut reserves this many pixels for text. With its four kPad of width, paintEvent's textArea
// comes out exactly 190 wide.
constexpr int kTextWidth = 190;

QString TimeOf(const VelLocalTime& t) {
    // A year of 0 or less counts as no time; the button then leaves its middle line blank.
    if (t.year <= 0) return QString();
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

}  // namespace

// Null, or a record not marked as shown, turns the button back into a plain one. Call it after
// setText, since the accessible name is built from the current text.
void CSlotButton::SetRecord(const VelSlotRecord* record) {
    m_hasRecord = record && record->shown;
    m_time.clear();
    m_line.clear();
    m_picture = QPixmap();
    if (m_hasRecord) {
        m_time = TimeOf(record->time);
        m_line = QString::fromStdString(record->line);
        // The image reads the record's bytes in place, so a picture of any other size is skipped
        // and the button draws a black box. The explicit stride is needed because rows are packed
        // at 3 bytes per pixel, while QImage would otherwise expect rows aligned to 4 bytes.
        if (record->picture.size() == kThumbBytes) {
            const QImage image(record->picture.data(), kThumbWidth, kThumbHeight, kThumbWidth * 3,
                               QImage::Format_RGB888);
            m_picture = QPixmap::fromImage(
                image.scaled(CSlotChooser::kPictureWidth, CSlotChooser::kPictureHeight,
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    QString description = text();
    if (m_hasRecord) {
        description += QLatin1Char(' ');
        description += m_time;
        description += QLatin1Char(' ');
        description += m_line;
    }
    setAccessibleName(QString::number(m_number) + QLatin1Char(' ') + description);
    update();
}

void CSlotButton::paintEvent(QPaintEvent* event) {
    if (!m_hasRecord) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With text and icon removed the style draws just the button's frame and background; the
    // contents are painted over it below.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    const QRect r = rect().adjusted(kPad, kPad, -kPad, -kPad);
    const QRect picture(r.left(), r.top() + (r.height() - CSlotChooser::kPictureHeight) / 2,
                        CSlotChooser::kPictureWidth, CSlotChooser::kPictureHeight);
    if (m_picture.isNull()) {
        p.fillRect(picture, Qt::black);
    } else {
        p.drawPixmap(picture.topLeft(), m_picture);
    }
    const QRect textArea(picture.right() + 1 + kPad * 2, r.top(),
                         r.right() - picture.right() - kPad * 2, r.height());
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const QString lines[3] = {
        QStringLiteral("#%1  ").arg(m_number) + text(),
        m_time,
        metrics.elidedText(m_line, Qt::ElideRight, textArea.width()),
    };
    // Centres a block of three lines even if some are empty: with a height of 60 and lines of 16,
    // the first starts 6 pixels down.
    int y = textArea.top() + (textArea.height() - 3 * lineHeight) / 2;
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    for (const QString& line : lines) {
        p.drawText(QRect(textArea.left(), y, textArea.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

CSlotChooser::CSlotChooser(int templateId, const QString& caption, const CVelApp& app,
                           QWidget* parent)
    : CVelDialog(templateId, caption, 177, 87, parent), m_app(app) {
    // Created in tab order: cancel first, then the slots column by column.
    m_cancel = AddButton(DlgId::Cancel, QString::fromUtf8("ｷｬﾝｾﾙ"), QRect(120, 7, 50, 14));
    // The template geometry is saved so that LayOut can return to it after the enlarged
    // arrangement was used.
    m_templateCancel = m_cancel->geometry();
    for (int k = 0; k < 8; ++k) {
        // Slots 0 to 3 fill the left column and 4 to 7 the right; k = 5 gives x = 62 and y = 7 +
        // 18 = 25.
        QRect dlu(k < 4 ? 7 : 62, 7 + 18 * (k % 4), 50, 14);
        m_slots[k] = new CSlotButton(k + 1);
        AddButton(DlgId::SlotFirst + k, QString(), dlu, m_slots[k]);
        m_templateSlots[k] = m_slots[k]->geometry();
    }
    m_templateSize = size();
}

void CSlotChooser::LayOut(bool records) {
    if (!records) {
        m_cancel->setGeometry(m_templateCancel);
        for (int k = 0; k < 8; ++k)
            m_slots[k]->setGeometry(m_templateSlots[k]);
        setFixedSize(m_templateSize);
        return;
    }
    // The template's arrangement with larger slot buttons: its margins and gaps, two columns of
    // four, cancel at the right of the top row.
    const QRect margin = MapDialogRect(QRect(7, 7, 5, 4));  // margins; column and row gaps
    // The template's right column ends at 62 + 50 = 112 and cancel starts at 120, hence a gap of 8
    // units.
    const QRect beforeCancel = MapDialogRect(QRect(8, 0, 0, 0));
    const int lineHeight = QFontMetrics(font()).height();
    const int w = kPad * 4 + kPictureWidth + kTextWidth;
    const int h = std::max(kPictureHeight, 3 * lineHeight) + kPad * 2;
    for (int k = 0; k < 8; ++k) {
        const int x = margin.x() + (k < 4 ? 0 : w + margin.width());
        const int y = margin.y() + (k % 4) * (h + margin.height());
        m_slots[k]->setGeometry(x, y, w, h);
    }
    const int cancelX = margin.x() + 2 * w + margin.width() + beforeCancel.x();
    m_cancel->setGeometry(cancelX, margin.y(), m_templateCancel.width(), m_templateCancel.height());
    setFixedSize(cancelX + m_templateCancel.width() + margin.x(),
                 margin.y() * 2 + 4 * h + 3 * margin.height());
}

void CSlotChooser::OnInitDialog() {
    bool records = false;
    // One shown record is enough to enlarge all eight buttons; slots without one are then plain
    // buttons at the larger size.
    for (const VelSlotRecord& record : m_app.m_slotRecords)
        records |= record.shown;
    for (int k = 0; k < 8; ++k) {
        // Labels are stored in Shift-JIS and converted here, before SetRecord reads the text.
        m_slots[k]->setText(QString::fromStdString(SjisToUtf8(m_app.m_slotLabels[k])));
        m_slots[k]->SetRecord(records ? &m_app.m_slotRecords[k] : nullptr);
    }
    LayOut(records);
    CVelDialog::OnInitDialog();
}

void CSlotChooser::keyPressEvent(QKeyEvent* event) {
    // There is no default button: Enter presses the button that has the focus, and only that.
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries the keypad modifier, which must not count as a modifier
    // here.
    Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled()) button->click();
            // Returns even if the button is disabled, so that QDialog's own Enter handling cannot
            // press a different button.
            return;
        }
    }
    CVelDialog::keyPressEvent(event);
}
