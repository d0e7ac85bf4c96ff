#include "app/Vel.h"

#include <sys/stat.h>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>

#include "app/FolderChooser.h"
#include "app/Instance.h"
#include "app/MainFrm.h"
#include "app/Preload.h"
#include "app/Startup.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/DialogHost.h"
#include "engine/Files.h"
#include "engine/Sanitizers.h"
#include "engine/Settings.h"
#include "engine/Sjis.h"
#include "engine/UserData.h"
#include "engine/VelDoc.h"
#include "gfx/VelView.h"
#include "sound/OpenAlDevice.h"
#include "sound/SoundBank.h"

// ---- message box and program end ----

void CQtMessageBox::ShowMessage(const std::string& sjisText) {
    Show(QString::fromStdString(SjisToUtf8(sjisText)));
}

void CQtMessageBox::Show(const QString& text) {
    ++m_shown;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vel"), text, QMessageBox::Ok,
                    m_parent.data());
    if (m_onShown) {
        QTimer::singleShot(0, &box, [this, &box, text] {
            if (m_onShown && box.isVisible()) m_onShown(&box, text);
        });
    }
    box.exec();
    ReturnFocusTo(m_focusAfter);
}

void CQtExit::EndProgram(int status) {
    if (m_onEnd) m_onEnd(status);
    if (QCoreApplication::instance()) QCoreApplication::exit(status);
}

// ---- the shell ----

CVelShell::CVelShell() = default;

CVelShell::~CVelShell() {
    Shutdown();
}

CVelView* CVelShell::View() const {
    return m_pFrame ? m_pFrame->View() : nullptr;
}

bool CVelShell::Start(std::unique_ptr<IVelSoundDevice> device, const CPictureTable* pictures,
                      bool headless) {
    Create(std::move(device), pictures, headless);
    return NewGame();
}

bool CVelShell::Start(const DeviceSource& device, const CPictureTable* pictures, bool headless) {
    Create(device, pictures, headless);
    return NewGame();
}

void CVelShell::Create(std::unique_ptr<IVelSoundDevice> device, const CPictureTable* pictures,
                       bool headless) {
    auto given = std::make_shared<std::unique_ptr<IVelSoundDevice>>(std::move(device));
    Create([given] { return std::move(*given); }, pictures, headless);
}

void CVelShell::Create(const DeviceSource& device, const CPictureTable* pictures, bool headless) {
    m_pDoc = std::make_unique<CVelDoc>(m_app);  // 1.4 MB: not on the stack
    // What the player keeps of this game (the pages seen) lives in the player's own folder.
    if (m_app.m_userDataDir.empty()) m_app.m_userDataDir = UserDataDir(m_app.m_exeDir);

    // The comforts' services exist before the frame, whose menu asks for the voice.
    if (!m_pClipboard) m_pClipboard = std::make_unique<CQtClipboard>();
    m_app.m_pClipboard = m_pClipboard.get();
    m_app.m_pClock = &m_clock;
    if (!m_pSpeech) m_pSpeech = std::make_unique<CQtSpeech>();
    m_app.m_pSpeech = m_pSpeech.get();

    m_pFrame = std::make_unique<CMainFrame>(m_app, *m_pDoc);
    CVelView* view = m_pFrame->View();
    if (headless) view->StopTimer();

    m_pDialogs = std::make_unique<CQtDialogHost>(m_app, m_pFrame.get());
    m_pDialogs->SetFocusAfter(view);
    m_app.m_pDialogHost = m_pDialogs.get();
    m_box.SetParent(m_pFrame.get());
    m_box.SetFocusAfter(view);
    m_app.m_pMessageBox = &m_box;
    // Nothing may run the script once the program is ending.
    m_exit.m_onEnd = [view](int) { view->StopTimer(); };
    m_app.m_pExit = &m_exit;
    m_app.m_pPictureTable = pictures;

    // The bank exists before the first scene, so that its sound commands are heard.
    m_pDevice = device ? device() : nullptr;
    m_pBank = std::make_unique<CSoundBank>(m_app, m_pDevice.get());
    m_app.m_pSoundBank = m_pBank.get();
}

bool CVelShell::NewGame() {
    if (!m_pDoc->OnNewDocument()) {
        ReportStartFailure();
        return false;
    }
    return !m_app.m_ending;
}

// The new game fails only when a start-up picture or the script cannot be read. The picture loader
// has told the player already; for the script only the error stream knows.
void CVelShell::ReportStartFailure() {
    if (m_app.m_ending) return;
    if (m_box.Shown() == 0) {
        const std::string path = FindNoCase(m_app.m_exeDir, m_pDoc->m_scriptName);
        m_box.Show(QString::fromUtf8("入力ファイルが開けません: ") +
                   QString::fromStdString(m_pDoc->m_scriptError.reason) + QLatin1Char('\n') +
                   QString::fromStdString(path));
    }
    m_app.EndProgram(1);
}

void CVelShell::Show() {
    if (!m_pFrame) return;
    m_pFrame->setWindowTitle(QStringLiteral("Lantern Seasons"));
    m_pFrame->PlaceAtStart();
    m_pFrame->show();
    // Keys reach the game at once, also where no window manager focuses the new window.
    m_pFrame->raise();
    ReturnFocusTo(m_pFrame->View());
}

void CVelShell::Raise() {
    if (!m_pFrame) return;
    if (m_pFrame->isMinimized()) {
        if (m_app.m_playerFullScreen) {
            m_pFrame->showFullScreen();
        } else {
            m_pFrame->showNormal();
        }
    }
    m_pFrame->raise();
    m_pFrame->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

int CVelShell::ExitStatus() const {
    if (!m_app.m_ending) return 0;
    return m_app.m_exitStatus != 0 ? m_app.m_exitStatus : 1;
}

void CVelShell::Shutdown() {
    m_app.m_pDialogHost = nullptr;
    m_app.m_pMessageBox = nullptr;
    m_app.m_pExit = nullptr;
    m_app.m_pClipboard = nullptr;
    m_app.m_pClock = nullptr;
    if (m_app.m_pSpeech) m_app.m_pSpeech->Stop();
    m_app.m_pSpeech = nullptr;
    m_pDialogs.reset();
    m_pFrame.reset();
}

// ---- vel ----

int ReportBadGameFolder(const char* program, char* argv0, const std::string& root,
                        const std::string& problem,
                        std::function<void(QMessageBox* box, const QString& text)> onShown) {
    std::fprintf(stderr, "%s: the game folder %s cannot be opened: %s\n", program, root.c_str(),
                 problem.c_str());
    std::fflush(stderr);
    int qtArgc = 1;
    static char kName[] = "vel";
    char* qtArgv[] = {argv0 ? argv0 : kName, nullptr};
    std::optional<QApplication> qapp;
    if (!QCoreApplication::instance()) qapp.emplace(qtArgc, qtArgv);
    CQtMessageBox box;
    box.m_onShown = std::move(onShown);
    box.Show(QStringLiteral("The game folder cannot be opened: ") +
             QString::fromStdString(problem) + QLatin1Char('\n') +
             QFile::decodeName(QByteArray::fromStdString(root)));
    return 1;
}

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether a session bus is there to be asked: named by the environment, or the user's bus in
// the runtime folder. A desktop that shows the windows' menus in a bar of its own is asked over
// that bus.
bool SessionBusKnown() {
    if (Set("DBUS_SESSION_BUS_ADDRESS")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::string bus = runtime;
    bus += "/bus";
    struct stat st {};
    return ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// VEL_PAINT_LOG=FILE writes a line "paint NS W H" after every paint of the view: the monotonic
// clock in nanoseconds once the paint is done, and the view's size. vel-perf times the start-up
// to the first frame with it, and sees at which sizes the first frames were drawn.
class CPaintLog : public QObject {
  public:
    explicit CPaintLog(std::FILE* file) : m_file(file) {}
    ~CPaintLog() override { std::fclose(m_file); }
    CPaintLog(const CPaintLog&) = delete;
    CPaintLog& operator=(const CPaintLog&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_inside || !watched->isWidgetType()) return false;
        m_inside = true;
        const bool handled = watched->event(event);  // painted here, so that its end is timed
        m_inside = false;
        const auto* widget = static_cast<QWidget*>(watched);
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        std::fprintf(m_file, "paint %lld %d %d\n", ns, widget->width(), widget->height());
        std::fflush(m_file);
        return handled;
    }

  private:
    std::FILE* m_file;
    bool m_inside = false;
};

std::unique_ptr<CPaintLog> LogPaints(QWidget* view) {
    const char* path = std::getenv("VEL_PAINT_LOG");
    if (!path || !*path || !view) return nullptr;
    std::FILE* file = std::fopen(path, "a");
    if (!file) {
        std::fprintf(stderr, "vel: VEL_PAINT_LOG: %s: %s\n", path, SystemError(errno).c_str());
        return nullptr;
    }
    auto log = std::make_unique<CPaintLog>(file);
    view->installEventFilter(log.get());
    return log;
}

}  // namespace

int RunGame(int argc, char** argv, const CPictureTable& pictures) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    VelOptions options;
    std::string error;
    switch (ParseOptions(VelProgram::Game, args, &options, &error)) {
        case VelParse::Help:
            std::fputs(Usage(VelProgram::Game).c_str(), stdout);
            return 0;
        case VelParse::Version:
            std::printf("%s\n", kVersionText);
            return 0;
        case VelParse::Error:
            std::fprintf(stderr, "vel: %s\n%s", error.c_str(), Usage(VelProgram::Game).c_str());
            return 2;
        case VelParse::Run:
            break;
    }
    // Without a display Qt would abort; say what there is to do instead. (A platform named by
    // QT_QPA_PLATFORM, offscreen say, needs none.)
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fputs(
            "vel: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
            "is set); play headlessly with vel-replay (vel-replay --help), or on a virtual display "
            "with xvfb-run -a vel\n",
            stderr);
        return 1;
    }

    static char kName[] = "vel";
    char* argv0 = argc > 0 ? argv[0] : kName;
    // Every argument has been read; Qt is given none to interpret differently. The application
    // is made once the game is to be shown, or earlier when the player is to be asked for the
    // game folder; a second copy that only hands over to the first needs none.
    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    std::optional<QApplication> qapp;
    const auto makeApplication = [&] {
        if (qapp) return;
        qapp.emplace(qtArgc, qtArgv);
        // Wayland matches the window to the installed desktop entry, and its icon, by this name.
        QGuiApplication::setDesktopFileName(QStringLiteral(VEL_APP_ID));
        QIcon icon;
        for (int size : {16, 32, 48, 64})
            icon.addPixmap(CAboutDlg::ProgramIcon(size));
        QApplication::setWindowIcon(icon);
        // Without a session bus no desktop can take the menu into its own bar; asking would only
        // have the bus library try to start a bus (a fork, at every start). The menu stays in
        // the window, as it would after that question.
        if (!SessionBusKnown()) QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    };

    CVelShell shell;
    shell.m_app.m_settingsPath = DefaultSettingsPath();
    const std::string exe = ExecutablePath(argv0);
    std::string root = options.root;
    if (!root.empty()) {
        const std::string problem = GameProblem(root);
        if (!problem.empty()) return ReportBadGameFolder("vel", argv0, root, problem);
    } else if (!GameProblem(FolderOf(exe)).empty()) {
        // Started where there is no game: the player shows where it is; cancelling ends here.
        makeApplication();
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            // Nobody would see the chooser, nor a message box.
            std::fprintf(stderr,
                         "vel: the game folder %s cannot be opened: it holds no game (no script "
                         "file IPTXT.DAT); name one with --root\n",
                         FolderOf(exe).c_str());
            return 1;
        }
        root = ChooseGameFolder("vel", shell.m_app.m_settingsPath);
        if (root.empty()) return 0;
    }
    SetUpFolders(shell.m_app, exe, root);
    LoadSettings(shell.m_app);
    if (options.textHook) shell.m_app.m_textHook = 1;  // for this run; the file keeps its own

    // One lock per game folder and user, whatever the program is called or its environment.
    CInstanceLock lock;
    const std::string instance = InstanceName(shell.m_app.m_exeDir, &error);
    CInstanceLock::Result locked = CInstanceLock::Result::Failed;
    if (!instance.empty()) locked = lock.Acquire(SingleCopyFolder(), instance, &error);
    const QString socketPath = QString::fromStdString(lock.SocketPath());
    switch (locked) {
        case CInstanceLock::Result::Acquired:
            break;
        case CInstanceLock::Result::Busy: {
            std::optional<QCoreApplication> core;
            if (!qapp) core.emplace(qtArgc, qtArgv);
            if (AskPreviousInstance(socketPath, 3000)) return 0;
            std::fputs("Could not find previous instance main window!\n", stderr);
            return 1;
        }
        case CInstanceLock::Result::Failed:
            // Without the lock a second copy cannot be kept out; the game still runs.
            std::fprintf(stderr, "vel: %s; running without the check for a second copy\n",
                         error.c_str());
            break;
    }
    // This copy runs the game: what the window system's start will load is loaded meanwhile.
    CStartPreloader preload;
    // Only the copy that runs the game settles where its saves go, and copies its save file.
    if (!SetUpSaveFolder(shell.m_app, options.saveDir, "vel")) return 1;
    // The sound device opens while the window system is set up and the frame is made: it takes a
    // while and needs nothing of the window.
    std::future<std::unique_ptr<COpenAlDevice>> device =
        std::async(std::launch::async, [] { return COpenAlDevice::Open(); });
    makeApplication();
    // Fontconfig's configuration is read by one thread at a time: Qt's font database reads it
    // only after the preloader has (where the window system is quick to start, the frame would
    // otherwise get there first, and fontconfig does not survive two first readings at once).
    preload.WaitForFontConfiguration();
    // The font database is filled meanwhile as well (its functions may be called from any
    // thread): the menu bar's layout needs it before the window's size is known, and it would
    // otherwise be filled there, while the frame waits on the window system.
    std::future<void> fonts =
        std::async(std::launch::async, [] { (void)QFontDatabase::families(); });
    // The accessibility bridge asks for the session bus when the window is first shown, and waits
    // there for the answer; where no bus is known the bus library first tries to have one
    // started, forking the program to run dbus-launch. Asked here, the question is answered while
    // the frame and the first scene are made, and the answer (a connection, or none) is kept for
    // the bridge. The fork leaves the child usable beside the other threads with the C library's
    // allocator, which is made ready for forks; the address sanitizer's is not, and a child of the
    // sanitizer build could hang in it before it ran anything, so there the bridge still asks.
#if !VEL_ASAN
    std::future<void> bus =
        std::async(std::launch::async, [] { (void)QDBusConnection::sessionBus(); });
#endif

    CInstanceServer server;
    QString serverError;
    if (locked == CInstanceLock::Result::Acquired && !server.Listen(socketPath, &serverError))
        std::fprintf(stderr, "vel: %s\n", serverError.toLocal8Bit().constData());
    server.m_onRaise = [&shell] { shell.Raise(); };

    int status = 0;
    std::unique_ptr<CPaintLog> paintLog;
    if (shell.Start([&device]() -> std::unique_ptr<IVelSoundDevice> { return device.get(); },
                    &pictures, false)) {
        if (options.dev) shell.Frame()->AddDevelopmentMenu();
        paintLog = LogPaints(shell.View());
        shell.Show();
        status = qapp->exec();
    }
    if (shell.m_app.m_ending) status = shell.ExitStatus();
    if (shell.Frame()) shell.Frame()->RememberPlace();
    server.m_onRaise = nullptr;
    shell.Shutdown();
    return status;
}
