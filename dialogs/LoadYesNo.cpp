/*
 * Passes template number 132 and the load question to CConfirmDialog, which builds the dialog.
 */
#include "dialogs/LoadYesNo.h"

CLoadYesNo::CLoadYesNo(QWidget* parent)
    : CConfirmDialog(132, QString::fromUtf8("データをロードします"), parent) {}
