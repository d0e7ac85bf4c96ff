// The save chooser: picks the save slot to write.
#pragma once

#include "dialogs/SlotChooser.h"

class CSaveData : public CSlotChooser {
    Q_OBJECT

  public:
    explicit CSaveData(const CVelApp& app, QWidget* parent = nullptr);
};
