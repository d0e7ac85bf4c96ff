// The load chooser: picks the save slot to restore.
#pragma once

#include "dialogs/SlotChooser.h"

class CDataLoad : public CSlotChooser {
    Q_OBJECT

  public:
    explicit CDataLoad(const CVelApp& app, QWidget* parent = nullptr);
};
