// The slot chooser shared by loading and saving: eight slot buttons labelled with the story dates
// of the save slots, in two columns of four, and a cancel button at the top right.
#pragma once

#include "dialogs/VelDialog.h"

class CVelApp;
class QKeyEvent;

class CSlotChooser : public CVelDialog {
    Q_OBJECT

  public:
    CSlotChooser(int templateId, const QString& caption, const CVelApp& app, QWidget* parent);

    QPushButton* SlotButton(int k) const { return m_slots[k]; }

  protected:
    // Labels the slot buttons from the application's current slot labels.
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    const CVelApp& m_app;
    QPushButton* m_slots[8] = {};
};
