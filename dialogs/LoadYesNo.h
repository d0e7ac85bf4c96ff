// Asks before a save slot is restored.
#pragma once

#include "dialogs/ConfirmDialog.h"

class CLoadYesNo : public CConfirmDialog {
    Q_OBJECT

  public:
    explicit CLoadYesNo(QWidget* parent = nullptr);
};
