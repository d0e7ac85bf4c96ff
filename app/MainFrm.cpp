#include "app/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "app/FramePrinter.h"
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

    m_app.m_frameWidth = kStartWidth;
    m_app.m_frameHeight = kStartHeight;
    move(0, 0);
    SetOuterSize(kStartWidth, kStartHeight);
    UpdateCommandStates();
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
            OnSettings();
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
    CSettingsDlg::Apply(chosen, &m_app);
    ComfortSettingChanged();
    m_view->update();  // the full screen's fit may have changed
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
    LeavePlayerFullScreen();
    m_app.m_fullScreen = 0;
    SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
    UpdateCommandStates();
}

void CMainFrame::OnViewFullScreen() {
    LeavePlayerFullScreen();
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
    if (QWindow* w = windowHandle()) w->setFlags(windowFlags());
    if (isFullScreen()) showNormal();
    menuBar()->show();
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
