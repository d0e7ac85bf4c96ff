/*
 * Passes template number 131 and the save caption to CSlotChooser, which does the rest.
 */
#include "dialogs/SaveData.h"

CSaveData::CSaveData(const CVelApp& app, QWidget* parent)
    : CSlotChooser(131, QString::fromUtf8("セーブする番号を選んでください"), app, parent) {}
