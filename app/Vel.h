// Start-up of the program: the application's values, the document, the sound bank, the frame with
// its view, and the host services the game asks for (dialogs, message box, ending the program).
// The game in a window (vel) and the headless replay tool (vel-replay) start alike.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/Services.h"
#include "engine/Platform.h"
#include "engine/VelApp.h"

class CMainFrame;
class CQtDialogHost;
class CSoundBank;
class CVelDoc;
class CVelView;
class QMessageBox;
struct CPictureTable;

// The message box with an OK button, over the main window.
class CQtMessageBox : public IVelMessageBox {
  public:
    void ShowMessage(const std::string& sjisText) override;
    void Show(const QString& text);
    void SetParent(QWidget* parent) { m_parent = parent; }
    // The widget that gets the keyboard focus back once the box has closed.
    void SetFocusAfter(QWidget* widget) { m_focusAfter = widget; }
    // How many boxes have been shown.
    int Shown() const { return m_shown; }

    // Called once the box is on screen and its event loop runs; a headless driver closes the box
    // from here.
    std::function<void(QMessageBox* box, const QString& text)> m_onShown;

  private:
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_focusAfter;
    int m_shown = 0;
};

// Ends the program after a fatal message: every event loop is left, and the status becomes the
// program's exit status.
class CQtExit : public IVelExit {
  public:
    void EndProgram(int status) override;
    std::function<void(int status)> m_onEnd;
};

class CVelShell {
  public:
    CVelShell();
    ~CVelShell();
    CVelShell(const CVelShell&) = delete;
    CVelShell& operator=(const CVelShell&) = delete;

    // The process-wide values; the caller sets the folders before Start.
    CVelApp m_app;

    // Needs the QApplication. Creates the document, the sound bank over `device` (null: no
    // sound), the frame with its view and the host services. With `headless` the view's timer is
    // stopped at once.
    void Create(std::unique_ptr<IVelSoundDevice> device, const CPictureTable* pictures,
                bool headless);
    // The same with the device given by `device`, called once the frame and its view exist and
    // before anything can play: the device may still be opening while they are made.
    using DeviceSource = std::function<std::unique_ptr<IVelSoundDevice>()>;
    void Create(const DeviceSource& device, const CPictureTable* pictures, bool headless);
    // Starts the new game. Returns false when the program is to end at once, with ExitStatus().
    bool NewGame();
    // Create, then NewGame.
    bool Start(std::unique_ptr<IVelSoundDevice> device, const CPictureTable* pictures,
               bool headless);
    bool Start(const DeviceSource& device, const CPictureTable* pictures, bool headless);
    // Sets the caption and shows the window.
    void Show();
    // Brings the window (and a dialog over it) to the front, restored if it was minimised.
    void Raise();
    // The status the program ends with once it has been asked to end.
    int ExitStatus() const;
    // Destroys the windows; call it before the QApplication goes.
    void Shutdown();

    CVelDoc& Doc() { return *m_pDoc; }
    CMainFrame* Frame() const { return m_pFrame.get(); }
    CVelView* View() const;
    CQtDialogHost* Dialogs() const { return m_pDialogs.get(); }
    CSoundBank* Bank() const { return m_pBank.get(); }
    IVelSoundDevice* Device() const { return m_pDevice.get(); }
    CQtMessageBox& Box() { return m_box; }
    // The voice; before Create, another one may be given (the real one is used otherwise).
    void UseSpeech(std::unique_ptr<IVelSpeech> speech) { m_pSpeech = std::move(speech); }
    IVelSpeech* Speech() const { return m_pSpeech.get(); }
    // The clipboard; before Create, another one may be given (the system's otherwise).
    void UseClipboard(std::unique_ptr<IVelClipboard> clipboard) {
        m_pClipboard = std::move(clipboard);
    }

  private:
    void ReportStartFailure();

    // Declared in the order they are needed; destroyed the other way round, windows first.
    std::unique_ptr<CVelDoc> m_pDoc;
    std::unique_ptr<IVelSoundDevice> m_pDevice;
    std::unique_ptr<CSoundBank> m_pBank;
    CQtMessageBox m_box;
    CQtExit m_exit;
    std::unique_ptr<IVelClipboard> m_pClipboard;
    CQtClock m_clock;
    std::unique_ptr<IVelSpeech> m_pSpeech;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CQtDialogHost> m_pDialogs;
};

// Says on standard error and in a message box (over no window; the QApplication is made here)
// that `root`, named by --root, cannot be the game folder and why, and gives the exit status, 1.
// `onShown` as in CQtMessageBox.
int ReportBadGameFolder(
    const char* program, char* argv0, const std::string& root, const std::string& problem,
    std::function<void(QMessageBox* box, const QString& text)> onShown = nullptr);

// The whole program `vel`: options, folders, the single running copy, the game in its window.
int RunGame(int argc, char** argv, const CPictureTable& pictures);
