// The clock and the player's input: what a tick, a click, the pointer over the choices, the right
// button and Ctrl do to the game.
#include <algorithm>

#include "engine/Grammar.h"
#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "sound/SoundBank.h"

bool CVelDoc::DialogOpen() const {
    return m_app.m_pDialogHost && m_app.m_pDialogHost->InDialog();
}

// The choice the mouse may take: the one under the pointer while the choices are offered, else
// m_choiceCount (none).
int CVelDoc::OfferedChoice(int choice) const {
    if (!ChoicesClickable(*this) || choice < 0 || choice >= m_choiceCount) return m_choiceCount;
    return choice;
}

void CVelDoc::Tick(int clientWidth, int clientHeight) {
    ++m_app.m_tick;
    const unsigned wholeBefore = m_wholeRepaints;
    TickSteps();
    // The small character's rectangle is repainted when the cell it shows changes, or when
    // anything else the frame is made of has changed without asking for a repaint (a character
    // hidden by "D", a variable the frame reads): it then shows what every tick would have shown.
    // Not when the whole view is repainted anyway.
    const uint64_t key = FrameInputs(*this, m_windowsHidden) * 31 +
                         uint64_t(int64_t(ShownChibiCell(*this, m_app, m_windowsHidden)) + 1);
    if (m_tickFrameKeyValid && key == m_tickFrameKey) return;
    m_tickFrameKey = key;
    m_tickFrameKeyValid = true;
    if (m_wholeRepaints != wholeBefore) return;
    if (IVelWnd* wnd = m_app.m_pPictureWnd)
        wnd->InvalidateRect(ChibiRect(clientWidth, clientHeight));
}

void CVelDoc::TickSteps() {
    if (SkipReadTick()) return;

    if (m_bgTransition < 8) {
        ++m_bgTransition;
        Invalidate(m_app.m_pPictureWnd);
        return;
    }

    bool faded = false;
    for (int& fade : m_spriteFade) {
        if (++fade > 5) {
            fade = 5;
        } else {
            faded = true;
        }
    }
    if (faded) {
        Invalidate(m_app.m_pPictureWnd);
        return;
    }

    if (StoryHeld()) return;
    if (AutoTick()) return;
    if (m_waitTicks == -1 || m_waitTicks == 0) return;
    // A dialog opened by the script is up, so the script is still inside its run: the wait may
    // only run out at the first tick after the dialog has closed.
    if (m_waitTicks == 1 && DialogOpen()) return;
    if (--m_waitTicks == 0) {
        m_awaitingChoice = 0;
        m_choiceIndex = -1;
        m_newPagePending = 1;
        Resume();
    }
}

// A click wait ends as the player's click ends it: the one-shot sound stops.
void CVelDoc::EndClickWait() {
    m_awaitingChoice = 0;
    StopAndRelease(&m_clipVoice);
    m_newPagePending = 1;
    m_choiceIndex = -1;
    Resume();
}

void CVelDoc::Click(int choice) {
    if (StoryHeld()) return;
    if (m_bgTransition < 4) return;
    for (int fade : m_spriteFade)
        if (fade != 5) return;
    // Never run the script from inside its own run.
    if (DialogOpen()) return;

    if (m_resumeAt != kNoPos) {
        if (m_windowsHidden != 0 || m_waitTicks != -1) return;
        EndClickWait();
        return;
    }

    const int k = OfferedChoice(choice);
    m_choiceIndex = k;
    if (m_windowsHidden != 0 || k >= m_choiceCount) return;
    m_awaitingChoice = 0;
    m_newPagePending = 1;
    AddBacklogEntry(BacklogEntry::Kind::Choice, m_choiceTexts[k]);
    Resume();
    m_choiceIndex = -1;
}

bool CVelDoc::Hover(int choice) {
    if (StoryHeld()) return false;
    if (m_awaitingChoice == 0) return false;
    const int k = OfferedChoice(choice);
    if (k == m_choiceIndex) return false;
    m_choiceIndex = k;
    return true;
}

void CVelDoc::RightButton() {
    if (m_backlogOpen) {
        SetBacklogOpen(false);
        return;
    }
    m_windowsHidden = m_windowsHidden ? 0 : 1;
    Invalidate(m_app.m_pPictureWnd);
}

void CVelDoc::CtrlDown(bool fresh) {
    if (StoryHeld()) return;
    m_app.m_skipHeld = 1;
    if (fresh && m_awaitingChoice == 0) m_waitTicks = 1;
}

void CVelDoc::CtrlUp() {
    m_app.m_skipHeld = 0;
}

void CVelDoc::TextShown() {
    if (m_app.m_noSound || !m_clipStartPending) return;
    PlayVoice(m_clipVoice, 0);
    m_clipStartPending = 0;
}

// ---- the reader's comforts ----

void CVelDoc::KeyDown(Key key, bool repeat) {
    const bool moves =
        key == Key::Up || key == Key::Down || key == Key::PageUp || key == Key::PageDown;
    if (repeat && !moves) return;
    if (m_backlogOpen) {
        switch (key) {
            case Key::Up:
                ScrollBacklog(1);
                break;
            case Key::Down:
                ScrollBacklog(-1);
                break;
            case Key::PageUp:
                ScrollBacklog(kBacklogPageStep);
                break;
            case Key::PageDown:
                ScrollBacklog(-kBacklogPageStep);
                break;
            case Key::Escape:
                SetBacklogOpen(false);
                break;
            default:
                break;  // the story holds
        }
        return;
    }
    switch (key) {
        case Key::Advance:
            if (m_resumeAt != kNoPos) {
                Click(kNoChoice);
            } else if (m_choiceIndex >= 0 && m_choiceIndex < m_choiceCount) {
                Click(m_choiceIndex);
            }
            break;
        case Key::Up:
            MoveHighlight(-1);
            break;
        case Key::Down:
            MoveHighlight(1);
            break;
        case Key::PageUp:
            SetBacklogOpen(true);
            break;
        case Key::Hide:
            RightButton();
            break;
        case Key::Auto:
            SetAutoMode(!m_autoMode);
            break;
        case Key::SkipRead:
            SetSkipRead(!m_skipRead);
            break;
        case Key::PageDown:
        case Key::Escape:
            break;
    }
}

// The highlight the mouse gives, moved by the keys; with none, Down takes the first choice and Up
// the last.
bool CVelDoc::MoveHighlight(int delta) {
    if (m_awaitingChoice == 0 || !ChoicesClickable(*this) || m_choiceCount <= 0) return false;
    const int count = std::min(m_choiceCount, kMaxChoices);
    int k = m_choiceIndex;
    if (k < 0 || k >= count) {
        k = delta > 0 ? 0 : count - 1;
    } else {
        k = std::clamp(k + delta, 0, count - 1);
    }
    if (k == m_choiceIndex) return false;
    m_choiceIndex = k;
    Invalidate(m_app.m_pPictureWnd);
    return true;
}

void CVelDoc::Wheel(int notches) {
    for (; notches > 0; --notches) {
        if (m_backlogOpen) {
            ScrollBacklog(1);
        } else {
            SetBacklogOpen(true);
        }
    }
    for (; notches < 0 && m_backlogOpen; ++notches) {
        if (m_backlogScroll == 0) {
            SetBacklogOpen(false);
        } else {
            ScrollBacklog(-1);
        }
    }
}

void CVelDoc::SetBacklogOpen(bool open) {
    if ((m_backlogOpen != 0) == open) return;
    m_backlogOpen = open ? 1 : 0;
    m_backlogScroll = 0;
    Invalidate(m_app.m_pPictureWnd);
}

void CVelDoc::ScrollBacklog(int entries) {
    const int last = std::max(0, int(m_backlog.size()) - 1);
    const int scroll = std::clamp(m_backlogScroll + entries, 0, last);
    if (scroll == m_backlogScroll) return;
    m_backlogScroll = scroll;
    Invalidate(m_app.m_pPictureWnd);
}

int CVelDoc::BacklogPages() const {
    int pages = 0;
    for (const BacklogEntry& e : m_backlog)
        pages += e.kind == BacklogEntry::Kind::Page;
    return pages;
}

void CVelDoc::AddBacklogEntry(BacklogEntry::Kind kind, std::string line) {
    BacklogEntry entry;
    entry.kind = kind;
    entry.lines.push_back(std::move(line));
    m_backlog.push_back(std::move(entry));
    m_backlogPageOpen = kind == BacklogEntry::Kind::Page;
    if (kind != BacklogEntry::Kind::Page) return;
    // The oldest page goes, with the choices and separators that came before the next one.
    int pages = BacklogPages();
    while (pages > kBacklogPages && !m_backlog.empty()) {
        if (m_backlog.front().kind == BacklogEntry::Kind::Page) --pages;
        m_backlog.pop_front();
        while (!m_backlog.empty() && m_backlog.front().kind != BacklogEntry::Kind::Page)
            m_backlog.pop_front();
    }
    m_backlogScroll = std::min(m_backlogScroll, std::max(0, int(m_backlog.size()) - 1));
}

// A line of the page being shown; the first of a page begins a new page of the backlog.
void CVelDoc::AddBacklogLine(const std::string& line, bool newPage) {
    if (newPage || !m_backlogPageOpen || m_backlog.empty()) {
        AddBacklogEntry(BacklogEntry::Kind::Page, line);
    } else {
        m_backlog.back().lines.push_back(line);
    }
}

void CVelDoc::SetAutoMode(bool on) {
    m_autoMode = on ? 1 : 0;
    m_autoTicks = 0;
    Invalidate(m_app.m_pPictureWnd);
}

int CVelDoc::AutoDelay() const {
    int chars = 0;
    for (int i = 0; i < m_lineCount && i < kMaxLines; ++i) {
        const std::string& line = m_textLines[i];
        for (size_t b = 0; b < line.size(); ++b, ++chars)
            if (IsSjisLead(uint8_t(line[b])) && b + 1 < line.size()) ++b;
    }
    const int base = std::max(1, m_app.m_autoDelayBaseTicks);
    const int per = m_app.m_autoDelayCharsPerTick;
    return per > 0 ? base + chars / per : base;
}

// At a click wait, counted as a timed wait is counted (after the reveal and the fade-ins), and not
// while a dialog is up or the windows are hidden.
// Returns whether it ended the wait (the tick has then done its work).
bool CVelDoc::AutoTick() {
    if (!m_autoMode || m_resumeAt == kNoPos || m_waitTicks != -1) return false;
    if (DialogOpen() || m_windowsHidden != 0) return false;
    if (++m_autoTicks < AutoDelay()) return false;
    EndClickWait();
    return true;
}

void CVelDoc::SetSkipRead(bool on) {
    if ((m_skipRead != 0) == on) return;
    m_skipRead = on ? 1 : 0;
    Invalidate(m_app.m_pPictureWnd);
}

// Ends the waits of pages seen before, up to kSkipPagesPerTick of them, with every reveal and
// fade-in finished at once; the view shows where it got to at the tick's paint. Returns whether
// the tick has done its work.
bool CVelDoc::SkipReadTick() {
    if (!m_skipRead || StoryHeld()) return false;
    int pages = 0;
    while (!DialogOpen() && Running() && m_resumeAt != kNoPos && m_seenPages.Seen(m_resumeAt)) {
        if (pages == kSkipPagesPerTick) {
            Invalidate(m_app.m_pPictureWnd);
            return true;
        }
        if (m_bgTransition < 8) m_bgTransition = 8;
        for (int& fade : m_spriteFade)
            fade = 5;
        m_awaitingChoice = 0;
        m_choiceIndex = -1;
        m_newPagePending = 1;
        Resume();
        ++pages;
        if (m_waitedInRun) break;  // a dialog was up
    }
    // A page not seen before, the choices, a dialog or the end.
    SetSkipRead(false);
    if (pages == 0) return false;
    Invalidate(m_app.m_pPictureWnd);
    return true;
}

void CVelDoc::RecordSeen(VelPos resumeAt) {
    if (m_seenPages.Seen(resumeAt)) return;
    VelResult<void> added = m_seenPages.Add(resumeAt);
    if (added || m_seenReported) return;
    m_seenReported = true;
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = m_seenPages.Path();
    r.text = "the record of seen pages cannot be written: ";
    r.text += added.error().reason;
    ReportDiagnostic(r);
}

// The record of this script's seen pages, from the player's folder of the game.
void CVelDoc::OpenSeenPages() {
    if (m_app.m_userDataDir.empty()) {
        // Kept for this text only, and in memory only: nothing to digest.
        m_seenPages.Close();
        return;
    }
    std::string path = m_app.m_userDataDir;
    if (path.back() != '/') path += '/';
    path += "seen-pages";
    VelResult<void> opened =
        m_seenPages.Open(path, CSeenPages::Digest(m_scriptBuffer, kScriptSize));
    if (opened || m_seenReported) return;
    m_seenReported = true;
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = path;
    r.text = opened.error().reason;
    ReportDiagnostic(r);
}
