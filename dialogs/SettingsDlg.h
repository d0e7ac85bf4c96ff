// The player's settings ("設定"): the auto mode's delay, the page to the clipboard, read-aloud,
// the sound's switches and volumes, how the full screen shows the picture. Shows the values of
// the application object; OK hands back the ones chosen.
#pragma once

#include <QDialog>

class CVelApp;
class QCheckBox;
class QFormLayout;
class QComboBox;
class QSpinBox;

struct VelSettingsValues {
    int autoBaseTicks = 15;
    int autoCharsPerTick = 12;
    int textHook = 0;
    int readAloud = 0;
    int loopSoundOn = 1;
    int clipSoundOn = 1;
    int loopVolume = 100;
    int clipVolume = 100;
    int muteInactive = 0;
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
    // All but the sound switches, which are the document's commands (CVelDoc::OnSoundLoop,
    // OnSoundOnce: switched on, the loop plays again) and are left to the caller.
    static void Apply(const VelSettingsValues& values, CVelApp* app);

    QSpinBox* m_baseTicks = nullptr;
    QSpinBox* m_charsPerTick = nullptr;
    QCheckBox* m_textHook = nullptr;
    QCheckBox* m_readAloud = nullptr;
    QCheckBox* m_loopSoundOn = nullptr;
    QCheckBox* m_clipSoundOn = nullptr;
    QSpinBox* m_loopVolume = nullptr;  // each beside a slider that moves with it
    QSpinBox* m_clipVolume = nullptr;
    QCheckBox* m_muteInactive = nullptr;
    QComboBox* m_displayFit = nullptr;  // in the order of VelFit

  private:
    QSpinBox* AddVolume(QFormLayout* form, QCheckBox* on, const char* name, bool enabled);
};
