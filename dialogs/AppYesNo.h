// Asks before the program ends.
#pragma once

#include "dialogs/ConfirmDialog.h"

class CAppYesNo : public CConfirmDialog {
    Q_OBJECT

  public:
    explicit CAppYesNo(QWidget* parent = nullptr);
};
