/*
 * Passes template number 134 and the quit question to CConfirmDialog, which builds the dialog.
 */
#include "dialogs/AppYesNo.h"

CAppYesNo::CAppYesNo(QWidget* parent)
    : CConfirmDialog(134, QString::fromUtf8("Lantern Seasonsを終了しますか？"), parent) {}
