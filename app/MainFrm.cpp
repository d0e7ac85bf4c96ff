#include "app/MainFrm.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>

#include "engine/VelApp.h"
#include "engine/VelDoc.h"
#include "gfx/VelView.h"

namespace {

constexpr int kStartWidth = 648;
constexpr int kStartHeight = 526;

}  // namespace

CMainFrame::CMainFrame(CVelApp& app, CVelDoc& doc) : QMainWindow(nullptr), m_app(app), m_doc(doc) {
    // A caption, a system menu and a minimize button; no sizing border, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    m_view = new CVelView(m_app, m_doc, this);
    setCentralWidget(m_view);
    m_view->setFocus();
    BuildMenu();

    for (QKeySequence key : {QKeySequence(Qt::Key_F11), QKeySequence(Qt::ALT | Qt::Key_Return),
                             QKeySequence(Qt::ALT | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &CMainFrame::ToggleFullScreen);
    }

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
    game->addSeparator();
    AddCommand(game, ID_FILE_RELOAD_TEXT, "ﾃｷｽﾄｽｸﾘﾌﾟﾄを読み込む(&R)");

    QMenu* sound = bar->addMenu(QString::fromUtf8("ｻｳﾝﾄﾞ(&S)"));
    AddCommand(sound, ID_SOUND_LOOP, "ﾙｰﾌﾟｻｳﾝﾄﾞ(&L)", true);
    AddCommand(sound, ID_SOUND_ONCE, "効果音(&E)", true);

    QMenu* view = bar->addMenu(QString::fromUtf8("表示(&V)"));
    AddCommand(view, ID_VIEW_NORMALSIZE, "通常ｻｲｽﾞ(&N)", true);
    AddCommand(view, ID_VIEW_FULLSCREEN, "全画面(&F)\tF11", true);

    QMenu* help = bar->addMenu(QString::fromUtf8("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");

    for (QMenu* menu : {file, game, sound, view, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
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
            case ID_APP_EXIT:
            case ID_APP_ABOUT:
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
        case ID_APP_EXIT:
            OnAppExit();
            break;
        case ID_APP_ABOUT:
            OnAppAbout();
            break;
        default:
            m_doc.OnCommand(id);
            break;
    }
    UpdateCommandStates();
}

void CMainFrame::OnAppExit() {
    IVelDialogHost* host = m_app.m_pDialogHost;
    const int result = host ? host->DoModal(IDD_APP_YESNO) : 1;
    if (result == 2) return;
    // Closed from the event loop, after the menu that issued the command has gone.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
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
    m_app.m_fullScreen = 0;
    SetOuterSize(m_app.m_frameWidth, m_app.m_frameHeight);
    UpdateCommandStates();
}

void CMainFrame::OnViewFullScreen() {
    m_app.m_fullScreen = 1;
    const QRect area = FullScreenArea();
    m_app.m_screenCx = area.width();
    m_app.m_screenCy = area.height();
    // The whole window, caption and menu included, covers the screen's free area.
    move(area.topLeft());
    ApplySizeRule();
    UpdateCommandStates();
}

void CMainFrame::ToggleFullScreen() {
    if (m_app.m_fullScreen) {
        OnViewNormalSize();
    } else {
        OnViewFullScreen();
    }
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
    if (m_app.m_fullScreen) {
        const QRect area = FullScreenArea();
        const QSize decoration = frameGeometry().size() - size();
        SetOuterSize(area.width() - decoration.width(), area.height() - decoration.height());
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
    ScheduleSizeRule();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Ctrl released in another window would never reach the view.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) m_app.m_skipHeld = 0;
}
