// The process-wide values that the document, the view and the frame share.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Platform.h"
#include "engine/SlotRecord.h"

class CSoundBank;
struct CPictureTable;

class CVelApp {
  public:
    CVelApp();

    int m_noSound = 0;
    int m_loopSoundOn = 1;
    int m_clipSoundOn = 1;
    std::string m_slotLabels[8];  // Shift-JIS, "%d月%d日"
    int m_fullScreen = 0;
    int m_screenCx = 0;
    int m_screenCy = 0;
    int m_baseWidth = 640;
    int m_baseHeight = 480;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_tick = 0;
    int m_skipHeld = 0;
    // Folders, in the file system's encoding, each ending in "/".
    std::string m_exeDir;
    std::string m_dataDir;
    std::string m_soundDir;
    std::string m_cdRoot;  // mount point of the first optical disc, or empty
    // The folder of the save file when it is not the game folder (which cannot be written, or
    // --save-dir named another); empty: the game folder.
    std::string m_saveDir;
    IVelWnd* m_pPictureWnd = nullptr;
    IVelWnd* m_pTextWnd = nullptr;
    IVelWnd* m_pChoiceWnd = nullptr;
    CSoundBank* m_pSoundBank = nullptr;

    // Host services (see Platform.h) and the picture table compiled into the program.
    IVelMessageBox* m_pMessageBox = nullptr;
    IVelDialogHost* m_pDialogHost = nullptr;
    IVelExit* m_pExit = nullptr;
    const CPictureTable* m_pPictureTable = nullptr;

    // The player's own folder for this game (UserDataDir), where the record of seen pages is
    // kept; empty keeps nothing (the tools, fuzzing).
    std::string m_userDataDir;
    // Set once the program has been asked to end; the script runs no further.
    int m_ending = 0;
    int m_exitStatus = 0;

    // Sets m_exeDir to `root` (a separator is added when missing) and the data and sound folders
    // below it, found without regard to the case of their names.
    void SetGameRoot(const std::string& root);

    // The message box, when the host has one; the text is Shift-JIS.
    void MessageBox(const std::string& sjisText);
    // Ends the program with `status` after a fatal message.
    void EndProgram(int status);

    // ---- beyond the game: the player's settings (engine/Settings.h) ----
    // Auto mode waits m_autoDelayBaseTicks ticks at a click wait, plus one tick for every
    // m_autoDelayCharsPerTick characters of the page.
    int m_autoDelayBaseTicks = 15;
    int m_autoDelayCharsPerTick = 12;
    int m_textHook = 0;   // each new page goes to the clipboard
    int m_readAloud = 0;  // each new page, and each choice highlighted, is read aloud
    // The volumes of the looping and the one-shot sound, 0..100 %, beside their switches
    // (m_loopSoundOn, m_clipSoundOn), which they leave alone: a sound switched off stays silent.
    int m_loopVolume = 100;
    int m_clipVolume = 100;
    int m_muteInactive = 0;  // both are silent while none of the program's windows is active
    int m_inactive = 0;      // none is: told by the host (CVelDoc::SetActive)
    // The settings file this run reads and writes; empty: the settings last only for the run.
    std::string m_settingsPath;

    // ---- beyond the game: the display (gfx/Letterbox.h) ----
    // The window at 640 x 480 times m_windowScale (1..4, remembered); the view's picture then
    // takes the client whole. In the player's full screen (m_playerFullScreen, frameless, over
    // the whole screen; the game's own m_fullScreen is another thing) the picture is placed by
    // m_displayFit, a VelFit (remembered).
    int m_windowScale = 1;
    int m_displayFit = 0;
    int m_playerFullScreen = 0;

    // What the slot choosers show beside each slot's label, from the records kept beside the save
    // file (engine/SlotRecord.h); a slot without a matching record shows the label alone.
    VelSlotRecord m_slotRecords[8];

    IVelClipboard* m_pClipboard = nullptr;
    IVelSpeech* m_pSpeech = nullptr;
    IVelClock* m_pClock = nullptr;
};
