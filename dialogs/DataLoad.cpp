#include "dialogs/DataLoad.h"

#include <QPushButton>

CDataLoad::CDataLoad(const CVelApp& app, QWidget* parent)
    : CSlotChooser(130, QString::fromUtf8("ロードする番号を選んでください"), app, parent) {
    // The first slot button is no tab stop in this chooser; a click still presses it.
    SlotButton(0)->setFocusPolicy(Qt::ClickFocus);
}
