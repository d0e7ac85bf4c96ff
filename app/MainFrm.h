// The program's one top-level window: the game view as its only child, the menu, the size rule
// that keeps the view at 640 x 480, full-screen mode and the exit confirmation.
#pragma once

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CFramePrinter;
class CVelApp;
class CVelDoc;
class CVelView;
class QAction;
class QDialog;
class QKeySequence;
class QMenu;
class QTimer;

// Where a window whose frame (title bar included) is `frameSize` goes at start, given the free
// areas of the screens: at `last` when the frame's top edge lies wholly on one of them there,
// else centred on the area `pointerScreen` (an index into `screens`, the one under the pointer),
// its top-left corner never above or left of that area.
QPoint StartPlace(const std::vector<QRect>& screens, int pointerScreen, QSize frameSize,
                  const std::optional<QPoint>& last);

// Commands of the frame and the application beside the document's (engine/VelDoc.h).
enum : int {
    ID_FILE_OPEN = 57601,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_APP_ABOUT = 57664,
    ID_EDIT_COPY = 57634,  // the accelerator table's copy, Ctrl+C
    // The reading comforts' menu.
    ID_TEXT_HOOK = 32793,
    ID_READ_ALOUD = 32794,
    ID_SETTINGS = 32795,
    // Screenshots (F12 at 640 x 480, Shift+F12 at the window's size) and the sound's volumes.
    ID_FILE_SCREENSHOT = 32810,
    ID_FILE_SCREENSHOT_WINDOW = 32811,
    ID_SOUND_VOLUME = 32812,
    // The display: the player's full screen and the window's scales (32801 + scale - 1).
    ID_VIEW_PLAYER_FULLSCREEN = 32800,
    ID_VIEW_SCALE_1 = 32801,
    ID_VIEW_SCALE_4 = 32804,
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    // Creates the view. Dialogs are run through the application's dialog host.
    CMainFrame(CVelApp& app, CVelDoc& doc);
    ~CMainFrame() override;

    CVelView* View() const { return m_view; }

    // Carries out command `id` as if it had been chosen from the menu: nothing happens when the
    // menu shows it disabled. Returns false for an id the menu does not offer.
    bool RunCommand(int id);
    QAction* Action(int id) const;
    // Brings the enabled and checked states of the menu up to date.
    void UpdateCommandStates();

    void OnViewNormalSize();
    void OnViewFullScreen();

    // The player's full screen: the window frameless over the whole of its screen, the menu bar
    // hidden, the picture placed by the application's fit. `screenSize` stands for the screen of
    // a driver that has none (the window is made that large, where it is). Leaving it gives the
    // window back its place and size.
    void EnterPlayerFullScreen(const QSize& screenSize = QSize());
    void LeavePlayerFullScreen();
    void TogglePlayerFullScreen();
    // The window's client at 640 x 480 x `scale` (1..4). Refused (false) in the player's full
    // screen and, when `checkScreen`, where the window would not fit its screen.
    bool SetWindowScale(int scale, bool checkScreen = true);
    bool ScaleFitsScreen(int scale) const;
    // The pointer hides after this long without a move in the player's full screen.
    void SetPointerHideDelay(int ms);
    bool PointerHidden() const;
    void OnAppExit();
    void OnAppAbout();
    void OnFileOpen();
    void OnSettings();
    // Saves the frame as a PNG file in the pictures folder (app/Screenshot.h): at 640 x 480, or
    // as large as the view is. One line on standard error names the file, or says why there is
    // none, which a message box says too.
    void OnScreenshot(bool windowSize);
    // Whether one of the program's windows is active; the sound may go quiet meanwhile.
    void OnApplicationState(Qt::ApplicationState state);

    // Before the window is first shown: placed by StartPlace, from the place kept in the settings
    // file (m_app.m_settingsPath) and the screens; from then on its place in normal mode is kept
    // there whenever it has moved, and by RememberPlace.
    void PlaceAtStart();
    // Writes the window's place in normal mode into the settings file, when it has changed.
    void RememberPlace();

    // The "開発" menu of `vel --dev`: the reload of the plain script, also on F5.
    void AddDevelopmentMenu();

    CFramePrinter& Printer() { return *m_printer; }
    // Called once a dialog of the framework's commands (file open, printing) is on screen, with
    // the command that opened it; a headless driver answers the dialog from here.
    std::function<void(QDialog* dialog, int commandId)> m_onFrameworkDialog;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The view's moves show the pointer again; its Escape leaves the player's full screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenu();
    QAction* AddCommand(QMenu* menu, int id, const char* text, bool checkable = false);
    QAction* AddHiddenCommand(int id, const QKeySequence& key);
    void OnCommand(int id);
    void ComfortSettingChanged();
    void TakeFinalSize();
    void ScheduleSizeRule();
    void ApplySizeRule();
    void SetOuterSize(int width, int height);
    QRect FullScreenArea() const;

    CVelApp& m_app;
    CVelDoc& m_doc;
    CVelView* m_view = nullptr;
    std::map<int, QAction*> m_actions;
    std::unique_ptr<CFramePrinter> m_printer;
    bool m_ruleScheduled = false;
    // Where the window was in normal mode before command 32775; it goes back there.
    std::optional<QPoint> m_normalPlace;
    // Placing and remembering (PlaceAtStart).
    void KeepTitleBarOnScreen();
    bool m_placed = false;
    QDeadlineTimer m_titleBarGuard;  // until it expires, every move is checked
    std::optional<QPoint> m_savedPlace;
    QTimer* m_placeTimer = nullptr;

    // The window as it was before the player's full screen.
    struct Windowed {
        QRect geometry;
        int frameWidth = 0, frameHeight = 0;
    } m_windowed;
    QTimer* m_pointerTimer = nullptr;
    bool m_scaleRestored = false;  // the remembered scale has been applied, at the first show
};
