/*
 * Passes template number 133 and the save question to CConfirmDialog, which builds the dialog.
 */
#include "dialogs/SaveTesNo.h"

CSaveTesNo::CSaveTesNo(QWidget* parent)
    : CConfirmDialog(133, QString::fromUtf8("データをセーブします"), parent) {}
