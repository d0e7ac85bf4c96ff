// A yes/no confirmation: the question, "OK" (the default button, so Enter answers it) and
// cancel.
#pragma once

#include "dialogs/VelDialog.h"

class CConfirmDialog : public CVelDialog {
    Q_OBJECT

  public:
    CConfirmDialog(int templateId, const QString& caption, QWidget* parent);
};
