/*
 * Plays a script of events against the real game shell without a player and returns an exit
 * status. RunReplay reads the options, lets ParseEvents check the entire script before the shell
 * is built, then hands the events one by one to CReplay::Run. Dialogs are answered from a queue
 * that `answer` lines fill and the hooks set by Hook empty, so an answer has to stand in the
 * script before the event that opens its dialog. After an event Settle lets Qt catch up, and Ended
 * decides whether to go on. StateJson writes the state of document, application and sound for a
 * `state` line.
 */
#include "app/Replay.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QWheelEvent>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "app/FramePrinter.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "app/Vel.h"
#include "dialogs/DialogHost.h"
#include "engine/Files.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "gfx/Letterbox.h"
#include "gfx/VelView.h"
#include "sound/OpenAlDevice.h"
#include "sound/SoundBank.h"
#include "sound/SoundRecorder.h"

namespace {

// ---- the events file ----

bool IsBlank(char c) {
    // The line feed is left out because std::getline has already removed it. The carriage return
    // counts, so a script with CR LF line ends, read in binary mode, parses like any other.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Cuts the blanks from both ends, so that "  tick 5\r" becomes "tick 5". A line of blanks alone
// gives an empty string: b reaches e in the first loop and the second has nothing left to do.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Splits off the first word; *rest receives what follows it, without the blanks between.
std::string FirstWord(const std::string& s, std::string* rest) {
    // For "answer 1  5" the word ends at e = 6 and the rest starts at r = 7, giving "answer" and
    // "1  5". Blanks inside the rest are kept, which file names and echoed text depend on. `rest`
    // must not point at `s` itself, since it is written before the word is copied out.
    size_t e = 0;
    while (e < s.size() && !IsBlank(s[e]))
        ++e;
    size_t r = e;
    while (r < s.size() && IsBlank(s[r]))
        ++r;
    *rest = s.substr(r);
    return s.substr(0, e);
}

// Expects no blank at the start: one there would make the first word empty. ParseLine meets this
// by passing the rest from FirstWord, which has its leading blanks removed.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::string rest = s;
    while (!rest.empty()) {
        // A string of its own, because FirstWord assigns *rest before it takes the word from its
        // input. With `rest` in both places the word would be cut from text already shortened.
        std::string next;
        words.push_back(FirstWord(rest, &next));
        rest = next;
    }
    return words;
}

// Accepts a word that is a decimal number to its last character, with an optional minus sign;
// std::from_chars takes neither a plus sign nor leading blanks. "12x" fails the end test although
// 12 has been stored by then, so *value must not be used after false. A number too large for int
// fails through ec.
bool ToInt(const std::string& word, int* value) {
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return ec == std::errc() && end == word.data() + word.size();
}

// The codes a dialog may be ended with: OK, cancel or one of the slots. This is checked without
// knowing which dialog will take the answer, so a code that passes here can still end in NoButton
// later.
bool ValidAnswer(int code) {
    return code == VelDlg::kOk || code == VelDlg::kCancel ||
           (code >= VelDlg::kSlotFirst && code <= VelDlg::kSlotLast);
}

// Tests ranges and single ids, which catches a mistyped number while the script is read. The last
// range, 32800 to 32804, takes in the player's full screen and the four window scales. Whether the
// menu allows the command at that moment is settled by RunCommand, whose result Run does not look
// at.
bool ValidCommand(int id) {
    return (id >= ID_FILE_RELOAD_TEXT && id <= ID_SOUND_ONCE) ||
           (id >= ID_VIEW_BACKLOG && id <= ID_GAME_SKIP_READ) || id == ID_APP_EXIT ||
           id == ID_APP_ABOUT || id == ID_FILE_NEW || id == ID_FILE_OPEN ||
           (id >= ID_FILE_PRINT_SETUP && id <= ID_FILE_PRINT_PREVIEW) || id == ID_EDIT_COPY ||
           (id >= ID_TEXT_HOOK && id <= ID_SETTINGS) ||
           (id >= ID_VIEW_PLAYER_FULLSCREEN && id <= ID_VIEW_SCALE_4);
}

// What is wrong with one event line, or an empty string.
std::string ParseLine(const std::string& line, ReplayEvent* ev) {
    using K = ReplayEvent::Kind;
    // `ev` is filled in as the words are understood: what `a`, `b` and `text` hold depends on the
    // kind. After an error it may be half filled, and ParseEvents then drops it.
    std::string rest;
    const std::string word = FirstWord(line, &rest);
    const std::vector<std::string> args = Words(rest);
    // Checks the number of arguments and converts the first two into *a and *b. A value whose word
    // is absent keeps what the caller had there, which is how optional arguments get their
    // defaults. A third word, as `fullscreen` allows, is counted but not converted. The usage text
    // returned for a wrong count becomes the error message.
    auto ints = [&](size_t min, size_t max, int* a, int* b, const char* usage) -> std::string {
        if (args.size() < min || args.size() > max) return std::string("usage: ") + usage;
        int* out[2] = {a, b};
        for (size_t i = 0; i < args.size() && i < 2; ++i)
            if (!ToInt(args[i], out[i])) return "\"" + args[i] + "\" is not a whole number";
        return std::string();
    };
    std::string bad;
    if (word == "tick") {
        ev->kind = K::Tick;
        // Set before the conversion, so a plain `tick` means one tick while `tick 0` replaces it
        // and runs none.
        ev->a = 1;
        bad = ints(0, 1, &ev->a, &ev->b, "tick [N]");
        if (bad.empty() && ev->a < 0) bad = "a tick count cannot be negative";
    } else if (word == "click" || word == "move") {
        ev->kind = word == "click" ? K::Click : K::Move;
        bad = ints(2, 2, &ev->a, &ev->b, word == "click" ? "click X Y" : "move X Y");
    } else if (word == "rclick") {
        ev->kind = K::RClick;
        if (!args.empty()) bad = "usage: rclick";
    } else if (word == "ctrl") {
        if (args.size() == 1 && args[0] == "down") {
            ev->kind = K::CtrlDown;
        } else if (args.size() == 1 && args[0] == "up") {
            ev->kind = K::CtrlUp;
        } else {
            bad = "usage: ctrl down | ctrl up";
        }
    } else if (word == "answer") {
        ev->kind = K::Answer;
        // The second number is how many clock ticks pass while the dialog is open: `answer 1 5`
        // lets five ticks run and then ends it with OK. The code and the tick count are judged
        // only once both have converted, so the first error found is the one reported.
        bad = ints(1, 2, &ev->a, &ev->b, "answer CODE [TICKS]");
        if (bad.empty() && !ValidAnswer(ev->a))
            bad = "no dialog ends with " + args[0] + " (10001..10008, 1 or 2)";
        if (bad.empty() && ev->b < 0) bad = "a tick count cannot be negative";
    } else if (word == "command") {
        ev->kind = K::Command;
        bad = ints(1, 1, &ev->a, &ev->b, "command ID");
        if (bad.empty() && !ValidCommand(ev->a)) bad = "no command " + args[0];
    } else if (word == "resize") {
        ev->kind = K::Resize;
        bad = ints(2, 2, &ev->a, &ev->b, "resize W H");
        if (bad.empty() && (ev->a <= 0 || ev->b <= 0 || ev->a > 16384 || ev->b > 16384))
            bad = "a client size must lie between 1 and 16384";
    } else if (word == "shot" || word == "state" || word == "print") {
        ev->kind = word == "shot" ? K::Shot : word == "state" ? K::State : K::Print;
        // Takes the whole rest of the line rather than one word, so a file name may contain
        // blanks, as in `shot my picture.png`. It cannot contain a blank followed by '#', where
        // ParseEvents cuts the line.
        ev->text = rest;
        if (rest.empty()) bad = "usage: " + word + " FILE";
    } else if (word == "key") {
        ev->kind = K::Key;
        if (args.size() != 1)
            return "usage: key NAME (a Qt key name: Return, Space, Up, ctrl+C, ...)";
        // Qt's own names, and the names of the keys written out as people write them.
        QString name = QString::fromStdString(args[0]);
        // QKeySequence's portable names for these keys are PgUp and PgDown. The replacement
        // ignores case and works inside a combination, so `ctrl+pageup` is understood as well.
        name.replace(QStringLiteral("PageUp"), QStringLiteral("PgUp"), Qt::CaseInsensitive);
        name.replace(QStringLiteral("PageDown"), QStringLiteral("PgDown"), Qt::CaseInsensitive);
        const QKeySequence seq = QKeySequence::fromString(name);
        // A QKeySequence can hold several key presses in a row, written with commas; an event
        // stands for a single one, so any other count is refused, as is a name Qt does not know.
        if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown || seq[0].key() == 0) {
            std::string what = "\"";
            what += args[0];
            what += "\" is no key name";
            return what;
        }
        // Key and modifiers are packed into one int, which SendGameKey takes apart again with
        // QKeyCombination::fromCombined.
        ev->a = seq[0].toCombined();
    } else if (word == "wheel") {
        ev->kind = K::Wheel;
        if (args.empty() || args.size() > 2 || (args[0] != "up" && args[0] != "down"))
            return "usage: wheel up|down [N]";
        int n = 1;
        if (args.size() == 2 && (!ToInt(args[1], &n) || n < 1 || n > 1000)) {
            std::string what = "\"";
            what += args[1];
            what += "\" is no count of notches (1 to 1000)";
            return what;
        }
        // The sign carries the direction: `wheel up` gives 1 and `wheel down 3` gives -3. Zero
        // cannot occur, as the count has to be at least 1.
        ev->a = args[0] == "up" ? n : -n;
    } else if (word == "fullscreen") {
        ev->kind = K::FullScreen;
        if (args.size() == 3) {
            VelFit fit;
            // The name of the fit is checked here so that a wrong one stops the script before the
            // game starts. `text` stays unset without a third word, and Run then leaves the
            // application's fit as it is. This test comes before the numbers are read, so a bad
            // fit is reported ahead of a bad size.
            if (!FitFromName(args[2], &fit)) {
                std::string what = "\"";
                what += args[2];
                what += "\" is no fit (keep-aspect, whole-number or stretch)";
                return what;
            }
            ev->text = args[2];
        }
        bad = ints(2, 3, &ev->a, &ev->b, "fullscreen W H [keep-aspect|whole-number|stretch]");
        if (bad.empty() && (ev->a <= 0 || ev->b <= 0 || ev->a > 16384 || ev->b > 16384))
            bad = "a screen size must lie between 1 and 16384";
    } else if (word == "scale") {
        ev->kind = K::Scale;
        bad = ints(1, 1, &ev->a, &ev->b, "scale N");
        if (bad.empty() && (ev->a < kMinWindowScale || ev->a > kMaxWindowScale))
            bad = "a window scale is 1, 2, 3 or 4";
    } else if (word == "echo") {
        ev->kind = K::Echo;
        ev->text = rest;
    } else {
        bad = "unknown event \"" + word + "\"";
    }
    return bad;
}

// ---- the state as JSON ----

void AppendString(std::string* out, const std::string& utf8) {
    // Paths of the file system need not be UTF-8; broken sequences become U+FFFD.
    const QByteArray clean = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
    *out += '"';
    for (char ch : clean) {
        // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would
        // be negative there, fall under the `c < 0x20` test below and be escaped as control
        // characters.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    *out += esc;
                } else {
                    *out += ch;
                }
        }
    }
    *out += '"';
}

// Builds one JSON object in a string, member by member in the order of the calls. Key writes the
// comma, the name and the colon and returns the buffer itself, to which the caller must append
// exactly one value before the next Key. Int("a", 1) followed by Int("b", 2) and Close gives
// {"a":1,"b":2}. Names go in unescaped, so they have to be plain ones.
class CJsonObject {
  public:
    CJsonObject() { m_text = "{"; }
    std::string& Key(const char* name) {
        // The buffer starts as "{", so a length above 1 means a member has already been written
        // and a comma is due.
        if (m_text.size() > 1) m_text += ',';
        m_text += '"';
        m_text += name;
        m_text += "\":";
        return m_text;
    }
    void Int(const char* name, long long v) { Key(name) += std::to_string(v); }
    void Pos(const char* name, VelPos p) { PosValue(&Key(name), p); }
    void Str(const char* name, const std::string& utf8) { AppendString(&Key(name), utf8); }
    // A position of kNoPos is written as null, which keeps "nowhere" apart from any real position
    // number. Static, because the array of choice targets uses it on a string of its own.
    static void PosValue(std::string* out, VelPos p) {
        *out += p == kNoPos ? std::string("null") : std::to_string(p);
    }
    // Adds the closing brace to a copy; m_text itself stays open.
    std::string Close() { return m_text + "}"; }

  private:
    std::string m_text;
};

// `item` is called with the string and an index and has to append one complete JSON value. The
// commas are put in here, and a count of 0 gives "[]".
template <typename F>
std::string Array(int count, F item) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ',';
        item(&s, i);
    }
    return s + "]";
}

// The platform's own remarks (the offscreen platform's unsupported window hints, a missing runtime
// folder) are not the game's output; only real failures are let through.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Installed in place of Qt's own handler, so debug, information and warning messages are
    // dropped. After a fatal message Qt still aborts the program once this returns, which is why
    // the text is flushed at once.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

// StateJson uses this to keep a count taken from the document inside the bounds of the array it
// belongs to.
int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// What would go to the clipboard or be read aloud, on standard output as the message boxes are:
// "Clipboard: TEXT" and "Say: TEXT", the text as a JSON string.
class CPrintedText : public IVelClipboard, public IVelSpeech {
  public:
    // Keeps the pointer and copies nothing, so `what` must outlive the object. RunReplay passes
    // string literals, "Say" and "Clipboard".
    explicit CPrintedText(const char* what) : m_what(what) {}
    void SetText(const std::string& utf8) override { Print(utf8); }
    bool Available() const override { return true; }
    void Say(const std::string& utf8) override { Print(utf8); }
    void Stop() override {}

  private:
    // Line breaks in the text are escaped by AppendString, so one text gives exactly one line of
    // output. The flush puts it in its place among the output of the events around it, even when
    // standard output is a pipe.
    void Print(const std::string& utf8) const {
        std::string line = m_what;
        line += ": ";
        AppendString(&line, utf8);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    const char* m_what;
};

// ---- running the events ----

class CReplay {
  public:
    // The shell is held by reference and has to outlive this object. Hook stores functions that
    // capture `this`, so the object must also stay alive, and where it is, for as long as the
    // shell can open a dialog.
    CReplay(CVelShell& shell, std::string name) : m_shell(shell), m_name(std::move(name)) {}

    void Hook();
    void SettleSize();
    // Runs one event; returns -1 to go on, else the exit status.
    int Run(const ReplayEvent& ev);
    int Finish();

  private:
    void Settle();
    int Ended();
    void SendMouse(QEvent::Type type, Qt::MouseButton button, int x, int y);
    void SendKey(QEvent::Type type);
    void SendGameKey(int combined);
    void SendWheel(int notches);
    std::string Location(const ReplayEvent& ev) const {
        return m_name + ":" + std::to_string(ev.line) + ": ";
    }

    // A queued `answer` line: the code that ends the dialog, the ticks to run before that, and the
    // line in the script, kept for error messages.
    struct Answer {
        int code;
        int ticks;
        int line;
    };
    Answer NextAnswer(int what);
    [[noreturn]] void NoButton(const Answer& answer, int what);

    CVelShell& m_shell;
    std::string m_name;
    // First in, first out: Run appends to it on `answer` lines, and NextAnswer takes from the
    // front when a dialog appears. What is still here at the end makes Finish report status 4.
    std::deque<Answer> m_answers;
};

// The paints and other work the platform would do after an event.
void CReplay::Settle() {
    // Handling one event can post another, for instance a resize that asks for a repaint, so a
    // single pass might leave work undone. The number of passes is fixed, which means a window
    // that keeps posting events cannot hold the replay up here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The window settles at its size, as it would before the player could do anything.
void CReplay::SettleSize() {
    const CVelApp& app = m_shell.m_app;
    // Waits until the client area has the base size. The limit of 200 rounds lets the replay go on
    // when that size is not reached, and in either full screen there is nothing to wait for, since
    // the client then has the size of the screen.
    for (int i = 0; i < 200 && !app.m_fullScreen && !app.m_playerFullScreen; ++i) {
        Settle();
        if (app.m_clientWidth == app.m_baseWidth && app.m_clientHeight == app.m_baseHeight) break;
    }
    Settle();
}

// The next queued answer for the dialog `what` (a template or a command number), after the ticks
// it asks for; with none queued the replay ends with status 3.
CReplay::Answer CReplay::NextAnswer(int what) {
    // The hooks that call this return nothing, so no status could be handed back to Run from here.
    // _exit ends the process on the spot, without destructors and without flushing stdio, hence
    // the explicit flushes around the message.
    if (m_answers.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "unanswered dialog %d\n", what);
        std::fflush(stderr);
        _exit(3);
    }
    // Copied and removed before the ticks run. Should one of them open another dialog, the nested
    // call takes the next answer in the queue and not this one a second time.
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    // The clock goes on while a dialog is up.
    for (int i = 0; i < answer.ticks && !m_shell.m_app.m_ending; ++i) {
        // The view's timer function is called directly, as for a `tick` line, so the ticks do not
        // depend on real time.
        m_shell.View()->OnTimer();
        Settle();
    }
    return answer;
}

// Ends the process for the same reason as NextAnswer does. The line named is that of the `answer`,
// not of the event that opened the dialog, as the answer is what has to change.
void CReplay::NoButton(const Answer& answer, int what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: dialog %d has no button that ends it with %d\n", m_name.c_str(),
                 answer.line, what, answer.code);
    std::fflush(stderr);
    _exit(3);
}

// Every message box is written to standard output and closed with OK.
void AnswerMessageBox(QMessageBox* box, const QString& text) {
    std::printf("MessageBox: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
    // Clicking the button takes the path a player's click would. A box without an OK button is
    // accepted instead, so that it cannot stay open and stop the replay.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->accept();
    }
}

void CReplay::Hook() {
    // Message boxes take nothing from the queue, so a script needs no `answer` line for them; it
    // sees them in the output.
    m_shell.Box().m_onShown = AnswerMessageBox;
    m_shell.Dialogs()->m_onShown = [this](QDialog* dialog, int templateId) {
        const Answer answer = NextAnswer(templateId);
        // The button is looked up by the code it ends the dialog with. A slot code given to a
        // dialog without slots finds none and ends the replay with status 3.
        QAbstractButton* button = FindDialogButton(dialog, answer.code);
        if (!button) NoButton(answer, templateId);
        button->click();
    };
    // The framework's own dialogs (file open, printing) end with OK (1) or cancel (2).
    m_shell.Frame()->m_onFrameworkDialog = [this](QDialog* dialog, int commandId) {
        // The command number stands in for the template number here, so an unanswered dialog is
        // reported with the id of the command that opened it. Only codes 1 and 2 mean anything to
        // these dialogs; a slot code, though accepted by the parser, leads to NoButton.
        const Answer answer = NextAnswer(commandId);
        if (answer.code == 2) {
            dialog->reject();
        } else if (answer.code == 1) {
            dialog->accept();
            // A file dialog with nothing chosen stays open on OK; the choice changes nothing.
            if (dialog->isVisible()) dialog->done(QDialog::Accepted);
        } else {
            NoButton(answer, commandId);
        }
    };
}

// Returns -1 while the game goes on, else the exit status. A status of 0 is a normal end, so
// callers test for `>= 0` and not for nonzero. When the application is ending by itself its own
// status counts, and answers left in the queue are not reported.
int CReplay::Ended() {
    if (m_shell.m_app.m_ending) return m_shell.ExitStatus();
    if (m_shell.Frame()->isHidden()) return Finish();  // the window was closed: the program ends
    return -1;
}

int CReplay::Finish() {
    // An answer nobody asked for means that a dialog the script expected did not appear, which
    // counts as a failure. The message names the line of the first one left and how many there
    // are.
    if (!m_answers.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%d: %zu answer(s) left unused\n", m_name.c_str(),
                     m_answers.front().line, m_answers.size());
        return 4;
    }
    return 0;
}

// x and y are in the view's own coordinates. The event is sent straight to the view and handled
// before this returns, whatever lies over the window and wherever the real pointer is.
void CReplay::SendMouse(QEvent::Type type, Qt::MouseButton button, int x, int y) {
    CVelView* view = m_shell.View();
    const QPointF local(x, y);
    const QPointF global = view->mapToGlobal(local);
    // Qt reports the buttons held after the event: the pressed one on a press, none once it is
    // released. A move is sent with no button held, so a drag cannot be played this way.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

// Sends the Ctrl key alone, as `ctrl down` and `ctrl up`. The two are separate events so that
// ticks can run in between with the key held.
void CReplay::SendKey(QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Control,
                    type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(m_shell.View(), &event);
}

// A key as the window system delivers it: a shortcut of the frame's when it is one, else a press
// and a release at the view.
void CReplay::SendGameKey(int combined) {
    // Events sent directly to a widget do not pass through Qt's shortcut handling, so the frame's
    // actions and shortcuts are searched here first. The first enabled match takes the key, and
    // the view then sees neither press nor release.
    const QKeyCombination combination = QKeyCombination::fromCombined(combined);
    const QKeySequence sequence(combination);
    for (QAction* action : m_shell.Frame()->findChildren<QAction*>()) {
        if (action->shortcut() == sequence && action->isEnabled()) {
            // Actions that carry a command id in their data go through RunCommand, like a
            // `command` line. One without data gives 0 and is triggered directly.
            const int id = action->data().toInt();
            if (id != 0) {
                m_shell.Frame()->RunCommand(id);
            } else {
                action->trigger();
            }
            return;
        }
    }
    for (QShortcut* shortcut : m_shell.Frame()->findChildren<QShortcut*>()) {
        if (shortcut->key() == sequence && shortcut->isEnabled()) {
            Q_EMIT shortcut->activated();
            return;
        }
    }
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    QString text;
    // With Ctrl, Alt or Meta held the text stays empty. Otherwise letters are counted from A, so
    // Key_C, two after Key_A, gives "c". Keys not listed here, such as the arrows, carry no text
    // either.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            text = QChar(char16_t(u'a' + (key - Qt::Key_A)));
        } else if (key == Qt::Key_Space) {
            text = QStringLiteral(" ");
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            text = QStringLiteral("\r");
        } else if (key == Qt::Key_Tab) {
            text = QStringLiteral("\t");
        }
    }
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(m_shell.View(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(m_shell.View(), &release);
}

void CReplay::SendWheel(int notches) {
    CVelView* view = m_shell.View();
    const QPointF local(320, 240);
    const QPointF global = view->mapToGlobal(local);
    // 120 is Qt's angle for one notch of an ordinary wheel, positive when turned away from the
    // user. The loop sends one event per notch, so -3 becomes three events of -120 and not a
    // single one of -360.
    const int step = notches > 0 ? 120 : -120;
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(local, global, QPoint(), QPoint(0, step), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
    }
}

// The cases do the event itself; the common end settles the window and asks Ended. A case that
// returns early either failed, with status 2, or found the game over already.
int CReplay::Run(const ReplayEvent& ev) {
    using K = ReplayEvent::Kind;
    CVelView* view = m_shell.View();
    switch (ev.kind) {
        case K::Tick:
            for (int i = 0; i < ev.a; ++i) {
                view->OnTimer();
                Settle();
                // Asked after every tick, so that `tick 100` stops at the tick that ends the game
                // instead of running the clock on a closed window.
                if (int status = Ended(); status >= 0) return status;
            }
            break;
        case K::Click:
            SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, ev.a, ev.b);
            SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, ev.a, ev.b);
            break;
        case K::Move:
            SendMouse(QEvent::MouseMove, Qt::NoButton, ev.a, ev.b);
            break;
        case K::RClick:
            // The event has no coordinates in the script, so the click is made at the view's
            // corner.
            SendMouse(QEvent::MouseButtonPress, Qt::RightButton, 0, 0);
            SendMouse(QEvent::MouseButtonRelease, Qt::RightButton, 0, 0);
            break;
        case K::CtrlDown:
            SendKey(QEvent::KeyPress);
            break;
        case K::CtrlUp:
            SendKey(QEvent::KeyRelease);
            break;
        case K::Answer:
            // Queues the answer and no more; it is used when a later event opens a dialog.
            m_answers.push_back({ev.a, ev.b, ev.line});
            break;
        case K::Command:
            m_shell.Frame()->RunCommand(ev.a);
            // Looked at before SettleSize, as a command may have ended the game and there would be
            // no window left to wait for. SettleSize then covers the commands that change the
            // window's size.
            if (int status = Ended(); status >= 0) return status;
            SettleSize();
            break;
        case K::Resize:
            view->resize(ev.a, ev.b);
            break;
        case K::Shot: {
            // The picture is the last one the view painted, not a new one, and is null before the
            // first paint. It is written as PNG whatever the file name ends with.
            const QImage frame = view->LastFrame();
            if (frame.isNull()) {
                std::fprintf(stderr, "%snothing has been painted yet\n", Location(ev).c_str());
                return 2;
            }
            if (!frame.save(QString::fromStdString(ev.text), "PNG")) {
                std::fprintf(stderr, "%scannot write \"%s\"\n", Location(ev).c_str(),
                             ev.text.c_str());
                return 2;
            }
            break;
        }
        case K::State: {
            const std::string json = StateJson(m_shell) + "\n";
            // A file name of "-" means standard output, where the JSON appears in order with the
            // echoed lines and message boxes.
            if (ev.text == "-") {
                std::fwrite(json.data(), 1, json.size(), stdout);
                std::fflush(stdout);
            } else {
                std::ofstream out(ev.text, std::ios::binary | std::ios::trunc);
                out << json;
                // Closed before the test, because buffered data may reach the disk only now; a
                // full disk would otherwise go unnoticed.
                out.close();
                if (!out) {
                    std::fprintf(stderr, "%scannot write \"%s\"\n", Location(ev).c_str(),
                                 ev.text.c_str());
                    return 2;
                }
            }
            break;
        }
        case K::Print:
            // Absolute, as the printer dialog takes a file name for its own.
            m_shell.Frame()->Printer().m_nextJobFile =
                QFileInfo(QString::fromStdString(ev.text)).absoluteFilePath();
            break;
        case K::Echo:
            std::printf("%s\n", ev.text.c_str());
            std::fflush(stdout);
            break;
        case K::Key:
            SendGameKey(ev.a);
            if (int status = Ended(); status >= 0) return status;
            break;
        case K::Wheel:
            SendWheel(ev.a);
            break;
        case K::FullScreen: {
            VelFit fit;
            // The fit is set before the full screen is entered, so the picture is placed by it
            // from the start. It stays in force afterwards, also for a later `fullscreen` line
            // that names none.
            if (!ev.text.empty() && FitFromName(ev.text, &fit))
                m_shell.m_app.m_displayFit = int(fit);
            m_shell.Frame()->EnterPlayerFullScreen(QSize(ev.a, ev.b));
            break;
        }
        case K::Scale:
            // `false` leaves out the check against the screen, so a script gives the same result
            // whatever screen it runs on. What remains is the refusal in the player's full screen,
            // reported as status 2.
            if (!m_shell.Frame()->SetWindowScale(ev.a, false)) {
                std::fprintf(stderr, "%sno window scale in the full screen\n",
                             Location(ev).c_str());
                return 2;
            }
            SettleSize();
            break;
    }
    Settle();
    return Ended();
}

}  // namespace

// Stops at the first bad line, with *error as "name:line: reason"; `out` then holds the events
// before it and should not be used. Lines that are empty or hold just a comment produce no event
// but are counted, so the numbers match those of an editor.
bool ParseEvents(const std::string& text, const std::string& name, std::vector<ReplayEvent>* out,
                 std::string* error) {
    out->clear();
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // A '#' at the start of a word begins a comment.
        for (size_t i = 0; i < raw.size(); ++i) {
            // `shot a#b.png` keeps its '#', as it stands inside a word, while `tick 5 # wait` is
            // cut down to "tick 5 " and trimmed below.
            if (raw[i] == '#' && (i == 0 || IsBlank(raw[i - 1]))) {
                raw.resize(i);
                break;
            }
        }
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        ReplayEvent ev;
        ev.line = number;
        const std::string bad = ParseLine(line, &ev);
        if (!bad.empty()) {
            *error = name + ":" + std::to_string(number) + ": " + bad;
            return false;
        }
        out->push_back(ev);
    }
    return true;
}

std::string StateJson(CVelShell& shell) {
    const CVelDoc& d = shell.Doc();
    const CVelApp& app = shell.m_app;
    const CSoundBank* bank = shell.Bank();
    // The arrays are limited to the room the document has, while m_lineCount and m_choiceCount are
    // written as they are. A count out of range therefore still shows in the output without a read
    // past the end of an array.
    const int lines = Clamp(d.m_lineCount, 0, kMaxLines);
    const int choices = Clamp(d.m_choiceCount, 0, kMaxChoices);
    // The game's own texts are Shift-JIS and have to be converted before AppendString, which
    // expects UTF-8. Paths go to it directly.
    auto sjis = [](std::string* s, const std::string& text) { AppendString(s, SjisToUtf8(text)); };

    CJsonObject o;
    o.Key("m_flags") +=
        Array(kFlagCount, [&](std::string* s, int i) { *s += std::to_string(d.m_flags[i]); });
    o.Int("m_lineCount", d.m_lineCount);
    o.Key("m_textLines") += Array(lines, [&](std::string* s, int i) { sjis(s, d.m_textLines[i]); });
    o.Int("m_choiceCount", d.m_choiceCount);
    o.Key("m_choiceTexts") +=
        Array(choices, [&](std::string* s, int i) { sjis(s, d.m_choiceTexts[i]); });
    o.Key("m_choiceTargets") += Array(
        choices, [&](std::string* s, int i) { CJsonObject::PosValue(s, d.m_choiceTargets[i]); });
    o.Int("m_choiceMode", d.m_choiceMode);
    o.Int("m_choiceIndex", d.m_choiceIndex);
    o.Int("m_awaitingChoice", d.m_awaitingChoice);
    o.Int("m_waitTicks", d.m_waitTicks);
    o.Pos("m_resumeAt", d.m_resumeAt);
    o.Int("m_curScene", d.m_curScene);
    o.Int("m_nextScene", d.m_nextScene);
    o.Pos("m_sceneBody", d.m_sceneBody);
    o.Int("m_bgTransition", d.m_bgTransition);
    o.Int("m_bgLoaded", d.m_bgLoaded);
    o.Key("m_spriteFade") +=
        Array(8, [&](std::string* s, int i) { *s += std::to_string(d.m_spriteFade[i]); });
    o.Key("m_spritePos") += Array(8, [&](std::string* s, int i) {
        *s += '[';
        *s += std::to_string(d.m_spritePos[i].x);
        *s += ',';
        *s += std::to_string(d.m_spritePos[i].y);
        *s += ']';
    });
    o.Int("m_textWindowShown", d.m_textWindowShown);
    o.Int("m_newPagePending", d.m_newPagePending);
    o.Int("m_gameStarted", d.m_gameStarted);
    o.Int("m_loadedDuringRun", d.m_loadedDuringRun);
    o.Int("m_loopVoice", d.m_loopVoice);
    o.Int("m_clipVoice", d.m_clipVoice);
    o.Int("m_clipStartPending", d.m_clipStartPending);
    o.Str("m_clipPath", d.m_clipPath);
    o.Int("m_skipHeld", app.m_skipHeld);
    o.Int("m_tick", app.m_tick);
    o.Int("m_windowsHidden", d.m_windowsHidden);
    o.Int("m_loopSoundOn", app.m_loopSoundOn);
    o.Int("m_clipSoundOn", app.m_clipSoundOn);
    o.Int("m_noSound", app.m_noSound);
    o.Int("m_fullScreen", app.m_fullScreen);
    o.Int("m_clientWidth", app.m_clientWidth);
    o.Int("m_clientHeight", app.m_clientHeight);
    o.Key("m_slotLabels") += Array(8, [&](std::string* s, int i) { sjis(s, app.m_slotLabels[i]); });
    o.Str("m_exeDir", app.m_exeDir);
    o.Str("m_dataDir", app.m_dataDir);
    o.Str("m_soundDir", app.m_soundDir);
    // One entry for each of eight slots, so the index in the array is the slot number. A slot not
    // in use is null, and so are all eight when there is no sound bank.
    o.Key("sound") += Array(8, [&](std::string* s, int i) {
        const uint16_t slot = uint16_t(i);
        if (!bank || !bank->InUse(slot)) {
            *s += "null";
            return;
        }
        *s += "{\"path\":";
        AppendString(s, bank->PathOf(slot));
        *s += std::string(",\"playing\":") + (bank->IsPlaying(slot) ? "true" : "false");
        *s += std::string(",\"looping\":") + (bank->IsLooping(slot) ? "true" : "false") + "}";
    });
    // The reader's comforts.
    o.Int("backlogOpen", d.m_backlogOpen);
    o.Int("backlogPages", d.BacklogPages());
    o.Int("backlogScroll", d.m_backlogScroll);
    o.Int("autoMode", d.m_autoMode);
    o.Int("skipRead", d.m_skipRead);
    o.Int("seenPages", int(d.m_seenPages.Count()));
    // The display.
    o.Int("playerFullScreen", app.m_playerFullScreen);
    o.Int("windowScale", app.m_windowScale);
    o.Str("fullScreenFit", FitName(VelFit(app.m_displayFit)));
    const VelRect picture = shell.View()->PictureRect();
    // A reference into the object's buffer: the whole array must be written before the next call
    // of Key. The values are left, top, width and height, so a picture from 80 to 720 across is
    // written with 80 and 640.
    std::string& at = o.Key("picture");
    at += '[';
    for (int v :
         {picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top}) {
        at += std::to_string(v);
        at += ',';
    }
    // The loop leaves a comma after the last of the four values, and it is turned into the closing
    // bracket.
    at.back() = ']';
    return o.Close();
}

// Returns the exit status of the program: 2 for bad options, a bad script or a file that cannot be
// written, 1 when the save folder cannot be set up, 4 for unused answers. Status 3 does not come
// back through here, as the dialog hooks end the process themselves.
int RunReplay(int argc, char** argv, const CPictureTable& pictures) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    VelOptions options;
    std::string error;
    switch (ParseOptions(VelProgram::Replay, args, &options, &error)) {
        case VelParse::Help:
            std::fputs(Usage(VelProgram::Replay).c_str(), stdout);
            return 0;
        case VelParse::Version:
            std::printf("%s\n", kVersionText);
            return 0;
        case VelParse::Error:
            std::fprintf(stderr, "vel-replay: %s\n%s", error.c_str(),
                         Usage(VelProgram::Replay).c_str());
            return 2;
        case VelParse::Run:
            break;
    }

    std::ifstream in(options.events, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be opened: %s\n", options.events.c_str(),
                     SystemError(errno).c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<ReplayEvent> events;
    // The script is parsed before Qt or the game is started, so a typing error on its last line is
    // reported without any event having run.
    if (!ParseEvents(text.str(), options.events, &events, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    // An array and not a literal, since argv0 is a pointer to writable characters. It is used when
    // the program was started without even its own name.
    static char kName[] = "vel-replay";
    char* argv0 = argc > 0 ? argv[0] : kName;
    // Has to happen before the QApplication is made, which picks its platform then. A platform
    // already named in the environment is kept, so a replay can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    if (!options.root.empty()) {
        const std::string problem = GameFolderProblem(options.root);
        if (!problem.empty())
            return ReportBadGameFolder("vel-replay", argv0, options.root, problem,
                                       AnswerMessageBox);
    }

    // Declared before the QApplication and so destroyed after it. That is why Shutdown is called
    // explicitly at the end, while the QApplication still exists.
    CVelShell shell;
    SetUpFolders(shell.m_app, ExecutablePath(argv0), options.root);
    if (!SetUpSaveFolder(shell.m_app, options.saveDir, "vel-replay")) return 1;

    // Qt is given the program name alone, so it cannot take the replay's options for its own.
    // QApplication keeps a reference to the count and uses the array later, so both have to live
    // as long as it does.
    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    QApplication qapp(qtArgc, qtArgv);
    // The end of the program is the replay's to notice; see CReplay::Ended.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<IVelSoundDevice> device;
    // Real sound is heard only on request; otherwise a CSoundRecorder takes the place of the
    // device, and a replay needs no sound hardware.
    if (options.audio) {
        device = COpenAlDevice::Open();
    } else {
        device = std::make_unique<CSoundRecorder>();
    }

    // The settings are the defaults, whatever the player keeps, so that a replay means the same
    // everywhere; what would be read aloud or put on the clipboard is printed.
    if (options.textHook) shell.m_app.m_textHook = 1;
    shell.UseSpeech(std::make_unique<CPrintedText>("Say"));
    shell.UseClipboard(std::make_unique<CPrintedText>("Clipboard"));
    shell.Create(std::move(device), &pictures, true);
    // Hooked before the game starts: its first scene may already show a message.
    CReplay replay(shell, options.events);
    replay.Hook();
    int status = -1;
    // When the game cannot start, the window is not shown and no event is run; the shell's own
    // status is the result.
    if (shell.NewGame()) {
        shell.Show();
        replay.SettleSize();
        for (const ReplayEvent& ev : events) {
            status = replay.Run(ev);
            if (status >= 0) break;
        }
        // Reached with -1 when the script ran out while the game was still going. That is a normal
        // end, and Finish then checks for answers left over.
        if (status < 0) status = replay.Finish();
    } else {
        status = shell.ExitStatus();
    }
    shell.Shutdown();
    return status;
}
