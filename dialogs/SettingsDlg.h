// The player's settings ("設定"): the auto mode's delay, the page to the clipboard, read-aloud,
// how the full screen shows the picture.
// Shows the values of the application object; OK hands back the ones chosen.
#pragma once

#include <QDialog>

class CVelApp;
class QCheckBox;
class QComboBox;
class QSpinBox;

struct VelSettingsValues {
    int autoBaseTicks = 15;
    int autoCharsPerTick = 12;
    int textHook = 0;
    int readAloud = 0;
    int displayFit = 0;  // VelFit
    bool operator==(const VelSettingsValues&) const = default;
};

class CSettingsDlg : public QDialog {
    Q_OBJECT

  public:
    // `speechAvailable` false greys the read-aloud switch out.
    CSettingsDlg(const CVelApp& app, bool speechAvailable, QWidget* parent = nullptr);

    VelSettingsValues Values() const;
    static VelSettingsValues ValuesOf(const CVelApp& app);
    static void Apply(const VelSettingsValues& values, CVelApp* app);

    QSpinBox* m_baseTicks = nullptr;
    QSpinBox* m_charsPerTick = nullptr;
    QCheckBox* m_textHook = nullptr;
    QCheckBox* m_readAloud = nullptr;
    QComboBox* m_displayFit = nullptr;  // in the order of VelFit
};
