// Asks before a save slot is written.
#pragma once

#include "dialogs/ConfirmDialog.h"

class CSaveTesNo : public CConfirmDialog {
    Q_OBJECT

  public:
    explicit CSaveTesNo(QWidget* parent = nullptr);
};
