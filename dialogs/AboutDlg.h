// The About box: the program's icon, its name and version, and an OK button.
#pragma once

#include "dialogs/VelDialog.h"

class QLabel;

class CAboutDlg : public CVelDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The program's icon when the application has one, else a small lantern drawn here.
    static QPixmap ProgramIcon(int size);
};
