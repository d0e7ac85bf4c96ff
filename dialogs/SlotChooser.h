// The slot chooser shared by loading and saving: eight slot buttons labelled with the story dates
// of the save slots, in two columns of four, and a cancel button at the top right. When the
// player's records of some slots match the save file, the buttons grow to show, beside each such
// slot's label, its number, its picture, the time it was saved and the first line of its page.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSize>

#include "dialogs/VelDialog.h"

class CVelApp;
class QKeyEvent;
struct VelSlotRecord;

// A slot button; with a record it draws the record beside its label (its text stays the label).
class CSlotButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CSlotButton(int number) : m_number(number) {}
    // null: the label alone.
    void SetRecord(const VelSlotRecord* record);
    bool HasRecord() const { return m_hasRecord; }
    QString TimeText() const { return m_time; }
    QString LineText() const { return m_line; }
    const QPixmap& Picture() const { return m_picture; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_number;
    bool m_hasRecord = false;
    QString m_time;
    QString m_line;
    QPixmap m_picture;
};

class CSlotChooser : public CVelDialog {
    Q_OBJECT

  public:
    CSlotChooser(int templateId, const QString& caption, const CVelApp& app, QWidget* parent);

    QPushButton* SlotButton(int k) const { return m_slots[k]; }

    // The size a slot's picture is shown at.
    static constexpr int kPictureWidth = 96;
    static constexpr int kPictureHeight = 72;

  protected:
    // Labels the slot buttons from the application's current slot labels (and records).
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void LayOut(bool records);

    const CVelApp& m_app;
    CSlotButton* m_slots[8] = {};
    QPushButton* m_cancel = nullptr;
    // The template's geometry, for a chooser without records.
    QRect m_templateSlots[8];
    QRect m_templateCancel;
    QSize m_templateSize;
};
