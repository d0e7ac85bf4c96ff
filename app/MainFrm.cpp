#include "app/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "app/FramePrinter.h"
#include "app/Screenshot.h"
#include "dialogs/DialogHost.h"
#include "dialogs/SettingsDlg.h"
#include "engine/Settings.h"
#include "engine/VelApp.h"
#include "engine/VelDoc.h"
#include "gfx/Letterbox.h"
#include "gfx/VelView.h"

namespace {

constexpr int kStartWidth = 648;
constexpr int kStartHeight = 526;
constexpr int kPointerHideMs = 2000;

// A sound switch's menu text, with its volume when that is not full, so that a silent sound
// is seen to be turned down rather than taken for a broken device.
QString SoundItemText(const char* name, int volume) {
    QString text = QString::fromUtf8(name);
    if (volume < 100) {
        text += QString::fromUtf8("  音量 ");
        text += QString::number(volume);
        text += QStringLiteral(" %");
    }
    return text;
}

}  // namespace

CMainFrame::CMainFrame(CVelApp& app, CVelDoc& doc) : QMainWindow(nullptr), m_app(app), m_doc(doc) {
    // A caption, a system menu and a minimize button; no sizing border, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    m_view = new CVelView(m_app, m_doc, this);
    setCentralWidget(m_view);
    m_view->setFocus();
    m_printer = std::make_unique<CFramePrinter>(this);
    m_printer->m_frame = [this] {
        QImage frame = m_view->LastFrame();
        return frame.isNull() ? m_view->grab().toImage() : frame;
    };
    m_printer->m_onShown = [this](QDialog* dialog, int id) {
        if (m_onFrameworkDialog) m_onFrameworkDialog(dialog, id);
    };
    BuildMenu();

    for (QKeySequence key : {QKeySequence(Qt::Key_F11), QKeySequence(Qt::ALT | Qt::Key_Return),
                             QKeySequence(Qt::ALT | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &CMainFrame::TogglePlayerFullScreen);
    }
    m_pointerTimer = new QTimer(this);
    m_pointerTimer->setSingleShot(true);
    m_pointerTimer->setInterval(kPointerHideMs);
    connect(m_pointerTimer, &QTimer::timeout, this, [this] {
        if (m_app.m_playerFullScreen) m_view->setCursor(Qt::BlankCursor);
    });
    m_view->installEventFilter(this);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &CMainFrame::OnApplicationState);
    m_app.m_inactive = QGuiApplication::applicationState() == Qt::ApplicationActive ? 0 : 1;

    TakeFinalSize();
    UpdateCommandStates();
}

// The window gets the size that gives the view 640 x 480 before it is first shown, so that the
// first frame is drawn once, at that size, rather than at the starting size and then at every
// pixel of the size rule's way there. The menu bar's height is the layout's to say: it is laid
// out once at the starting size to learn it. The size rule stays for every later change.
void CMainFrame::TakeFinalSize() {
    ensurePolished();
    resize(kStartWidth, kStartHeight);
    if (layout()) layout()->activate();
    const QSize chrome = size() - m_view->size();
    m_app.m_frameWidth = m_app.m_baseWidth + chrome.width();
    m_app.m_frameHeight = m_app.m_baseHeight + chrome.height();
    SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
    if (layout()) layout()->activate();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* text, bool checkable) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(id);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    // Its key works while the menu bar is hidden (the player's full screen) as well.
    addAction(action);
    return action;
}

// A command of the accelerator table that no menu shows.
QAction* CMainFrame::AddHiddenCommand(int id, const QKeySequence& key) {
    auto* action = new QAction(this);
    action->setData(id);
    action->setShortcut(key);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QString::fromUtf8("ﾌｧｲﾙ(&F)"));
    // Also on the frame itself, so that the keys work while the menu bar is hidden.
    for (auto [id, text, key] :
         {std::tuple{ID_FILE_SCREENSHOT, "ｽｸﾘｰﾝｼｮｯﾄを保存(&P)", QKeySequence(Qt::Key_F12)},
          std::tuple{ID_FILE_SCREENSHOT_WINDOW, "ｽｸﾘｰﾝｼｮｯﾄをｳｨﾝﾄﾞｳの大きさで保存(&W)",
                     QKeySequence(Qt::SHIFT | Qt::Key_F12)}}) {
        QAction* shot = AddCommand(file, id, text);
        shot->setShortcut(key);
        addAction(shot);
    }
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");

    // Commands the game's own menu never offered; they let the player save, load and switch the
    // sound where the script gives no chance to.
    QMenu* game = bar->addMenu(QString::fromUtf8("ｹﾞｰﾑ(&G)"));
    AddCommand(game, ID_GAME_LOAD, "ﾛｰﾄﾞ(&L)...");
    AddCommand(game, ID_GAME_SAVE, "ｾｰﾌﾞ(&S)...");
    // The reader's comforts; their keys are the view's (PageUp, A, Tab or S).
    game->addSeparator();
    AddCommand(game, ID_VIEW_BACKLOG, "ﾊﾞｯｸﾛｸﾞ(&B)\tPgUp", true);
    AddCommand(game, ID_GAME_AUTO, "ｵｰﾄﾓｰﾄﾞ(&A)\tA", true);
    AddCommand(game, ID_GAME_SKIP_READ, "既読ｽｷｯﾌﾟ(&K)\tS", true);

    QMenu* sound = bar->addMenu(QString::fromUtf8("ｻｳﾝﾄﾞ(&S)"));
    AddCommand(sound, ID_SOUND_LOOP, "ﾙｰﾌﾟｻｳﾝﾄﾞ(&L)", true);
    AddCommand(sound, ID_SOUND_ONCE, "効果音(&E)", true);
    sound->addSeparator();
    AddCommand(sound, ID_SOUND_VOLUME, "音量(&V)…");

    // The frame's own full screen (the window as large as the screen, caption and menu kept,
    // 32775) and normal size (32774) stay commands without a menu item; the menu offers the
    // player's full screen and the window's scales.
    QMenu* view = bar->addMenu(QString::fromUtf8("表示(&V)"));
    AddCommand(view, ID_VIEW_PLAYER_FULLSCREEN, "全画面(&F)\tF11", true);
    view->addSeparator();
    AddCommand(view, ID_VIEW_SCALE_1, "1倍(&1)", true);
    AddCommand(view, ID_VIEW_SCALE_1 + 1, "2倍(&2)", true);
    AddCommand(view, ID_VIEW_SCALE_1 + 2, "3倍(&3)", true);
    AddCommand(view, ID_VIEW_SCALE_4, "4倍(&4)", true);

    // The page's text for the player's other programs and a voice, and the player's settings.
    QMenu* text = bar->addMenu(QString::fromUtf8("ﾃｷｽﾄ(&T)"));
    AddCommand(text, ID_EDIT_COPY, "ｺﾋﾟｰ(&C)")->setShortcuts(QKeySequence::Copy);
    AddCommand(text, ID_TEXT_HOOK, "ﾃｷｽﾄをｸﾘｯﾌﾟﾎﾞｰﾄﾞへ(&H)", true);
    AddCommand(text, ID_READ_ALOUD, "読み上げ(&R)", true);
    text->addSeparator();
    AddCommand(text, ID_SETTINGS, "設定(&O)…");

    QMenu* help = bar->addMenu(QString::fromUtf8("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");

    for (QMenu* menu : {file, game, sound, view, text, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    // The accelerator table's commands that have a handler. Printing without a key is still a
    // command of the framework's.
    AddHiddenCommand(ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N));
    AddHiddenCommand(ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O));
    AddHiddenCommand(ID_FILE_PRINT, QKeySequence(Qt::CTRL | Qt::Key_P));
    AddHiddenCommand(ID_FILE_PRINT_DIRECT, QKeySequence());
    AddHiddenCommand(ID_FILE_PRINT_PREVIEW, QKeySequence());
    AddHiddenCommand(ID_FILE_PRINT_SETUP, QKeySequence());
    // Restarts a game in progress from another text: not for players, see AddDevelopmentMenu.
    AddHiddenCommand(ID_FILE_RELOAD_TEXT, QKeySequence());
    AddHiddenCommand(ID_VIEW_NORMALSIZE, QKeySequence());
    AddHiddenCommand(ID_VIEW_FULLSCREEN, QKeySequence());
}

void CMainFrame::AddDevelopmentMenu() {
    QAction* reload = Action(ID_FILE_RELOAD_TEXT);
    reload->setText(QString::fromUtf8("ﾃｷｽﾄｽｸﾘﾌﾟﾄを読み込む(&R)"));
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    QMenu* dev = menuBar()->addMenu(QString::fromUtf8("開発(&D)"));
    dev->addAction(reload);
    connect(dev, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandStates() {
    for (auto& [id, action] : m_actions) {
        CCmdState state;
        switch (id) {
            case ID_VIEW_NORMALSIZE:
                state.checked = m_app.m_fullScreen == 0;
                break;
            case ID_VIEW_FULLSCREEN:
                state.checked = m_app.m_fullScreen == 1;
                break;
            case ID_VIEW_PLAYER_FULLSCREEN:
                state.checked = m_app.m_playerFullScreen != 0;
                break;
            case ID_VIEW_SCALE_1:
            case ID_VIEW_SCALE_1 + 1:
            case ID_VIEW_SCALE_1 + 2:
            case ID_VIEW_SCALE_4: {
                const int scale = id - ID_VIEW_SCALE_1 + 1;
                state.enabled = !m_app.m_playerFullScreen && (scale == 1 || ScaleFitsScreen(scale));
                state.checked = m_app.m_windowScale == scale;
                break;
            }
            case ID_TEXT_HOOK:
                state.checked = m_app.m_textHook != 0;
                break;
            case ID_READ_ALOUD:
                state.enabled = m_app.m_pSpeech && m_app.m_pSpeech->Available();
                state.checked = state.enabled && m_app.m_readAloud != 0;
                break;
            case ID_EDIT_COPY:
            case ID_SETTINGS:
            case ID_SOUND_VOLUME:
            case ID_FILE_SCREENSHOT:
            case ID_FILE_SCREENSHOT_WINDOW:
            case ID_APP_EXIT:
            case ID_APP_ABOUT:
            case ID_FILE_OPEN:
            case ID_FILE_PRINT_SETUP:
            case ID_FILE_PRINT:
            case ID_FILE_PRINT_DIRECT:
            case ID_FILE_PRINT_PREVIEW:
                break;
            default:
                state = m_doc.CommandState(id);
                break;
        }
        action->setEnabled(state.enabled);
        if (action->isCheckable()) action->setChecked(state.checked);
    }
    Action(ID_SOUND_LOOP)->setText(SoundItemText("ﾙｰﾌﾟｻｳﾝﾄﾞ(&L)", m_app.m_loopVolume));
    Action(ID_SOUND_ONCE)->setText(SoundItemText("効果音(&E)", m_app.m_clipVolume));
}

bool CMainFrame::RunCommand(int id) {
    QAction* action = Action(id);
    if (!action) return false;
    UpdateCommandStates();
    action->trigger();  // a disabled action ignores it, as a greyed menu item would
    return true;
}

void CMainFrame::OnCommand(int id) {
    switch (id) {
        case ID_VIEW_NORMALSIZE:
            OnViewNormalSize();
            break;
        case ID_VIEW_FULLSCREEN:
            OnViewFullScreen();
            break;
        case ID_VIEW_PLAYER_FULLSCREEN:
            TogglePlayerFullScreen();
            break;
        case ID_VIEW_SCALE_1:
        case ID_VIEW_SCALE_1 + 1:
        case ID_VIEW_SCALE_1 + 2:
        case ID_VIEW_SCALE_4:
            if (SetWindowScale(id - ID_VIEW_SCALE_1 + 1)) ComfortSettingChanged();
            break;
        case ID_APP_EXIT:
            OnAppExit();
            break;
        case ID_APP_ABOUT:
            OnAppAbout();
            break;
        case ID_FILE_OPEN:
            OnFileOpen();
            break;
        case ID_FILE_PRINT_SETUP:
            m_printer->Setup();
            break;
        case ID_FILE_PRINT:
        case ID_FILE_PRINT_DIRECT:
            m_printer->Print(id == ID_FILE_PRINT);
            break;
        case ID_FILE_PRINT_PREVIEW:
            m_printer->Preview();
            break;
        case ID_EDIT_COPY:
            m_doc.CopyPage();
            break;
        case ID_TEXT_HOOK:
            m_app.m_textHook = m_app.m_textHook ? 0 : 1;
            ComfortSettingChanged();
            break;
        case ID_READ_ALOUD:
            m_app.m_readAloud = m_app.m_readAloud ? 0 : 1;
            if (!m_app.m_readAloud && m_app.m_pSpeech) m_app.m_pSpeech->Stop();
            ComfortSettingChanged();
            break;
        case ID_SETTINGS:
        case ID_SOUND_VOLUME:
            OnSettings();
            break;
        case ID_FILE_SCREENSHOT:
        case ID_FILE_SCREENSHOT_WINDOW:
            OnScreenshot(id == ID_FILE_SCREENSHOT_WINDOW);
            break;
        default:
            m_doc.OnCommand(id);
            break;
    }
    UpdateCommandStates();
    // Without a window manager nothing gives the focus back after a menu or a dialog.
    if (isVisible() && !QApplication::activeModalWidget()) ReturnFocusTo(m_view);
}

void CMainFrame::ComfortSettingChanged() {
    (void)SaveSettings(m_app);  // told on standard error when it fails; the run keeps them
}

// The player's settings; OK keeps what the dialog shows.
void CMainFrame::OnSettings() {
    CSettingsDlg dialog(m_app, m_app.m_pSpeech && m_app.m_pSpeech->Available(), this);
    if (m_onFrameworkDialog) {
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (m_onFrameworkDialog && dialog.isVisible())
                m_onFrameworkDialog(&dialog, ID_SETTINGS);
        });
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const VelSettingsValues chosen = dialog.Values();
    if (chosen == CSettingsDlg::ValuesOf(m_app)) return;
    if (!chosen.readAloud && m_app.m_readAloud && m_app.m_pSpeech) m_app.m_pSpeech->Stop();
    // The switches as their menu commands have them: switched on, the loop plays again.
    if (chosen.loopSoundOn != m_app.m_loopSoundOn) m_doc.OnSoundLoop();
    if (chosen.clipSoundOn != m_app.m_clipSoundOn) m_doc.OnSoundOnce();
    CSettingsDlg::Apply(chosen, &m_app);
    m_doc.ApplyVolumes();
    ComfortSettingChanged();
    m_view->update();  // the full screen's fit may have changed
}

void CMainFrame::OnApplicationState(Qt::ApplicationState state) {
    m_doc.SetActive(state == Qt::ApplicationActive);
}

void CMainFrame::OnScreenshot(bool windowSize) {
    QImage frame = m_view->LastFrame();
    if (frame.isNull()) frame = m_view->grab().toImage();
    if (!windowSize && !frame.isNull() && frame.size() != QSize(640, 480)) {
        // The picture alone, without the full screen's bars.
        const VelRect r = m_view->PictureRect();
        const QRect picture(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (picture.isValid() && frame.rect().contains(picture) && picture != frame.rect())
            frame = frame.copy(picture);
        frame = frame.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const VelResult<QString> saved =
        SaveScreenshot(frame, ScreenshotFolder(), QDateTime::currentDateTime());
    if (saved) {
        std::fprintf(stderr, "vel: screenshot saved as %s\n",
                     QFile::encodeName(saved.value()).constData());
        return;
    }
    std::fprintf(stderr, "vel: the screenshot cannot be saved: %s\n", saved.error().reason.c_str());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vel"),
                    QString::fromUtf8("ｽｸﾘｰﾝｼｮｯﾄを保存できません:\n") +
                        QString::fromStdString(saved.error().reason),
                    QMessageBox::Ok, this);
    if (m_onFrameworkDialog) {
        QTimer::singleShot(0, &box, [this, &box, windowSize] {
            if (m_onFrameworkDialog && box.isVisible())
                m_onFrameworkDialog(&box,
                                    windowSize ? ID_FILE_SCREENSHOT_WINDOW : ID_FILE_SCREENSHOT);
        });
    }
    box.exec();
}

void CMainFrame::OnAppExit() {
    IVelDialogHost* host = m_app.m_pDialogHost;
    const int result = host ? host->DoModal(IDD_APP_YESNO) : 1;
    if (result == 2) return;
    // Closed from the event loop, after the menu that issued the command has gone.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

// The framework's file-open dialog. The game reads nothing through it, so whatever is chosen
// changes nothing.
void CMainFrame::OnFileOpen() {
    QFileDialog dialog(this, QString::fromUtf8("開く"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (m_onFrameworkDialog) {
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (m_onFrameworkDialog && dialog.isVisible())
                m_onFrameworkDialog(&dialog, ID_FILE_OPEN);
        });
    }
    dialog.exec();
}

void CMainFrame::OnAppAbout() {
    if (IVelDialogHost* host = m_app.m_pDialogHost) host->DoModal(IDD_ABOUTBOX);
}

// ---- size ----

QRect CMainFrame::FullScreenArea() const {
    const QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 640, 480);
}

void CMainFrame::OnViewNormalSize() {
    const bool wasFull = m_app.m_fullScreen != 0;
    LeavePlayerFullScreen();
    m_app.m_fullScreen = 0;
    SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
    // Back where it was before the screen-sized window.
    if (wasFull && m_normalPlace) move(*m_normalPlace);
    UpdateCommandStates();
}

void CMainFrame::OnViewFullScreen() {
    LeavePlayerFullScreen();
    if (!m_app.m_fullScreen) m_normalPlace = pos();
    m_app.m_fullScreen = 1;
    const QRect area = FullScreenArea();
    m_app.m_screenCx = area.width();
    m_app.m_screenCy = area.height();
    // The whole window, caption and menu included, covers the screen's free area.
    move(area.topLeft());
    ApplySizeRule();
    UpdateCommandStates();
}

// ---- the player's full screen and the window's scales ----

void CMainFrame::EnterPlayerFullScreen(const QSize& screenSize) {
    if (!m_app.m_playerFullScreen) {
        m_windowed = {geometry(), m_app.m_frameWidth, m_app.m_frameHeight};
        m_app.m_playerFullScreen = 1;
        menuBar()->hide();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (screenSize.isValid()) {
        resize(screenSize);
    } else {
        // Frameless and as large as the screen by itself, where no window manager makes a
        // full-screen window so; the state keeps panels and the like below it where one does.
        const QScreen* s = screen();
        if (!s) s = QGuiApplication::primaryScreen();
        // On the platform's window, so that the window is not hidden and shown again meanwhile
        // (a window manager may take it back with the old hints).
        if (QWindow* w = windowHandle()) w->setFlags(windowFlags() | Qt::FramelessWindowHint);
        if (s) setGeometry(s->geometry());
        showFullScreen();
        ReturnFocusTo(m_view);
    }
    m_view->unsetCursor();
    m_pointerTimer->start();
    m_view->update();
    UpdateCommandStates();
}

void CMainFrame::LeavePlayerFullScreen() {
    if (!m_app.m_playerFullScreen) return;
    m_app.m_playerFullScreen = 0;
    m_pointerTimer->stop();
    m_view->unsetCursor();
    const bool shown = isVisible();
    QWindow* w = windowHandle();
    if (w) w->setFlags(windowFlags());
    menuBar()->show();
    if (layout()) layout()->activate();
    if (isFullScreen()) {
        // The fixed size's hints go out before the state change, without resizing the window
        // yet: a window manager that takes the state change first frames the window as a
        // resizable one (a grip along its bottom), and may keep that frame.
        if (w) {
            w->setMinimumSize(m_windowed.geometry.size());
            w->setMaximumSize(m_windowed.geometry.size());
        }
        showNormal();
    }
    // The view's size steps while the window was large moved the stored outer size; the window
    // goes back to what it was.
    m_app.m_frameWidth = m_windowed.frameWidth;
    m_app.m_frameHeight = m_windowed.frameHeight;
    setGeometry(m_windowed.geometry);
    SetOuterSize(m_windowed.geometry.width(), m_windowed.geometry.height());
    if (shown) ReturnFocusTo(m_view);
    m_view->update();
    UpdateCommandStates();
}

void CMainFrame::TogglePlayerFullScreen() {
    if (m_app.m_playerFullScreen) {
        LeavePlayerFullScreen();
    } else {
        EnterPlayerFullScreen();
    }
}

bool CMainFrame::ScaleFitsScreen(int scale) const {
    const QScreen* s = screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return scale == kMinWindowScale;
    const QRect area = s->availableGeometry();
    // Around the view: the menu bar, and the window manager's frame once it has one.
    const QSize extra = frameGeometry().size() - m_view->size();
    return ScaleFits(scale, area.width(), area.height(), std::max(0, extra.width()),
                     std::max(0, extra.height()));
}

bool CMainFrame::SetWindowScale(int scale, bool checkScreen) {
    if (scale < kMinWindowScale || scale > kMaxWindowScale || m_app.m_playerFullScreen)
        return false;
    if (checkScreen && scale != kMinWindowScale && !ScaleFitsScreen(scale)) return false;
    const int w = 640 * scale, h = 480 * scale;
    // The size rule then holds the view at the new size, as it held it at 640 x 480.
    m_app.m_frameWidth += w - m_app.m_baseWidth;
    m_app.m_frameHeight += h - m_app.m_baseHeight;
    m_app.m_baseWidth = w;
    m_app.m_baseHeight = h;
    m_app.m_windowScale = scale;
    if (!m_app.m_fullScreen) SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
    m_view->update();
    UpdateCommandStates();
    return true;
}

void CMainFrame::SetPointerHideDelay(int ms) {
    m_pointerTimer->setInterval(ms);
}

bool CMainFrame::PointerHidden() const {
    return m_view->testAttribute(Qt::WA_SetCursor) && m_view->cursor().shape() == Qt::BlankCursor;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && m_app.m_playerFullScreen) {
        if (event->type() == QEvent::MouseMove) {
            m_view->unsetCursor();
            m_pointerTimer->start();
        } else if (event->type() == QEvent::KeyPress) {
            // Escape closes the backlog first, where it is open.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                !m_doc.m_backlogOpen) {
                LeavePlayerFullScreen();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::SetOuterSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const QSize size(width, height);
    if (this->size() == size && minimumSize() == size && maximumSize() == size) return;
    // Fixed, so that the window cannot be resized with the mouse.
    setFixedSize(size);
}

// Qt cannot size the window manager's frame, so the outer size here is the window's own area
// (menu bar and view). The rule is the game's: every size change of the view moves the stored
// outer size one pixel towards a 640 x 480 view, and the frame applies it, until it fits.
void CMainFrame::ApplySizeRule() {
    m_ruleScheduled = false;
    if (m_app.m_playerFullScreen) return;  // the window is the screen's, not the rule's
    if (m_app.m_fullScreen) {
        // The screen's size as it was when full-screen mode was chosen.
        const QSize decoration = frameGeometry().size() - size();
        SetOuterSize(m_app.m_screenCx - decoration.width(), m_app.m_screenCy - decoration.height());
        return;
    }
    if (m_app.m_clientWidth == m_app.m_baseWidth && m_app.m_clientHeight == m_app.m_baseHeight)
        return;
    SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
}

// The rule runs once the layout has resized the view and the view has taken its size step.
void CMainFrame::ScheduleSizeRule() {
    if (m_ruleScheduled) return;
    m_ruleScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplySizeRule(); }, Qt::QueuedConnection);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ScheduleSizeRule();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_scaleRestored) {
        // The remembered scale, or the largest below it that fits this screen.
        m_scaleRestored = true;
        const int wanted = m_app.m_windowScale;
        m_app.m_windowScale = kMinWindowScale;
        for (int n = std::min(wanted, kMaxWindowScale); n > kMinWindowScale; --n)
            if (SetWindowScale(n)) break;
    }
    ScheduleSizeRule();
    // The window manager's frame may come without a move.
    if (m_placed) QTimer::singleShot(300, this, [this] { KeepTitleBarOnScreen(); });
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Ctrl released in another window would never reach the view.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) m_doc.CtrlUp();
    // A window manager's own key may take the window out of full screen: then it is the window
    // again, menu and all.
    if (event->type() == QEvent::WindowStateChange && m_app.m_playerFullScreen) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const Qt::WindowStates now = windowState();
        if ((change->oldState() & Qt::WindowFullScreen) && !(now & Qt::WindowFullScreen) &&
            !(now & Qt::WindowMinimized)) {
            QMetaObject::invokeMethod(
                this, [this] { LeavePlayerFullScreen(); }, Qt::QueuedConnection);
        }
    }
}

// ---- place ----

QPoint StartPlace(const std::vector<QRect>& screens, int pointerScreen, QSize frameSize,
                  const std::optional<QPoint>& last) {
    if (last) {
        const QRect top(*last, QSize(std::max(1, frameSize.width()), 1));
        for (const QRect& area : screens)
            if (area.contains(top)) return *last;
    }
    if (screens.empty()) return QPoint(0, 0);
    const QRect& area =
        screens[pointerScreen >= 0 && size_t(pointerScreen) < screens.size() ? pointerScreen : 0];
    const int x = area.left() + (area.width() - frameSize.width()) / 2;
    const int y = area.top() + (area.height() - frameSize.height()) / 2;
    return QPoint(std::max(x, area.left()), std::max(y, area.top()));
}

void CMainFrame::PlaceAtStart() {
    std::vector<QRect> areas;
    int pointer = 0;
    const QScreen* under = QGuiApplication::screenAt(QCursor::pos());
    if (!under) under = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s == under) pointer = int(areas.size());
        areas.push_back(s->availableGeometry());
    }
    std::optional<QPoint> last;
    const VelWindowPlace kept = LoadWindowPlace(m_app.m_settingsPath);
    if (kept.known) last = QPoint(kept.x, kept.y);
    // The window manager's frame is not known before the window is shown: it adds a little.
    const QPoint start = StartPlace(areas, pointer, frameGeometry().size(), last);
    move(start);
    // Only a place the window has been moved to is kept: left where it was put, it is put there
    // again by the same rule.
    m_savedPlace = start;
    m_placed = true;
    // Some window managers put the frame where they like once they know it; the first moves
    // after showing are checked, so that the title bar can always be reached.
    m_titleBarGuard = QDeadlineTimer(3000);
    if (!m_placeTimer) {
        m_placeTimer = new QTimer(this);
        m_placeTimer->setSingleShot(true);
        connect(m_placeTimer, &QTimer::timeout, this, &CMainFrame::RememberPlace);
    }
}

void CMainFrame::RememberPlace() {
    // A window that covers the screen has no place of its own to keep.
    if (!m_placed || m_app.m_settingsPath.empty() || isFullScreen()) return;
    const QPoint place = m_app.m_fullScreen && m_normalPlace ? *m_normalPlace : pos();
    if (m_savedPlace == place) return;
    if (SaveWindowPlace(m_app.m_settingsPath, place.x(), place.y())) m_savedPlace = place;
}

void CMainFrame::KeepTitleBarOnScreen() {
    if (!isVisible() || m_app.m_fullScreen || isFullScreen() || isMinimized()) return;
    const QRect frame = frameGeometry();
    const QScreen* s = QGuiApplication::screenAt(frame.center());
    if (!s) s = screen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    if (frame.top() < area.top()) move(frame.left(), area.top());
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!m_placed || !isVisible()) return;
    if (!m_titleBarGuard.hasExpired()) KeepTitleBarOnScreen();
    if (!m_app.m_fullScreen && !isFullScreen() && m_placeTimer) m_placeTimer->start(1000);
}
