// The interpreter: the dispatcher with its table of commands, the two run loops, and the commands
// that touch only the variables, the text page, the choices and the flow of control.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Grammar.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"

namespace {
// Scene changes one run may make without stopping at a wait; beyond, scenes jump in a circle.
constexpr int kMaxSceneChanges = 10000;

bool TraceOn() {
    static const bool on = [] {
        const char* v = std::getenv("VEL_TRACE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}
}  // namespace

// The handler of each command, row by row in the order of the grammar.
struct CVelDoc::CommandRow {
    char letter;
    VelPos (CVelDoc::*handler)(const CommandArgs&);
};

constexpr CVelDoc::CommandRow CVelDoc::kCommands[] = {
    {'+', &CVelDoc::CmdIncrement},    {'-', &CVelDoc::CmdDecrement},
    {'=', &CVelDoc::CmdAssign},       {'<', &CVelDoc::CmdLess},
    {'>', &CVelDoc::CmdGreater},      {'F', &CVelDoc::CmdSwitch},
    {'I', &CVelDoc::CmdEntryBlock},   {'J', &CVelDoc::CmdJump},
    {'W', &CVelDoc::CmdWait},         {'K', &CVelDoc::CmdProgress},
    {'E', &CVelDoc::CmdKeepMarks},    {'X', &CVelDoc::CmdEnd},
    {'}', &CVelDoc::CmdBlockEnd},     {'P', &CVelDoc::CmdText},
    {'C', &CVelDoc::CmdChoice},       {'M', &CVelDoc::CmdTextWindow},
    {'G', &CVelDoc::CmdBackground},   {'V', &CVelDoc::CmdBackgroundWhole},
    {'H', &CVelDoc::CmdCharacter},    {'D', &CVelDoc::CmdShowCharacter},
    {'A', &CVelDoc::CmdLoopSound},    {'R', &CVelDoc::CmdStopLoop},
    {'B', &CVelDoc::CmdClipDeferred}, {'T', &CVelDoc::CmdClipNow},
    {'U', &CVelDoc::CmdSave},         {'L', &CVelDoc::CmdLoad},
};

constexpr bool CVelDoc::HandlersFollowTheGrammar() {
    if (sizeof kCommands / sizeof kCommands[0] != kVelCommandCount) return false;
    for (size_t i = 0; i < kVelCommandCount; ++i)
        if (kCommands[i].letter != g_velGrammar[i].letter) return false;
    return true;
}

void CVelDoc::Trace(VelPos at, const VelCommand& command, const CommandArgs& a) const {
    // Appended piece by piece: GCC 12 at -O3 takes `"literal" + std::string` for an overlapping
    // copy (-Wrestrict).
    std::string line = "trace: @";
    line += std::to_string(at);
    line += ' ';
    line += command.letter;
    int number = 0;
    for (int i = 0; i < command.operandCount; ++i) {
        switch (command.operands[i].kind) {
            case VelOperandKind::Number:
                line += ' ';
                line += std::to_string(a.n[number++]);
                break;
            case VelOperandKind::Quoted:
                line += " \"";
                line += SjisToUtf8(m_quoteBuf);
                line += '"';
                break;
            case VelOperandKind::Byte: {
                char b[8];
                std::snprintf(b, sizeof b, " 0x%02X", a.byte);
                line += b;
                break;
            }
        }
    }
    VelReport r;
    r.text = std::move(line);
    ReportDiagnostic(r);
}

VelPos CVelDoc::Execute(VelPos pos) {
    static_assert(HandlersFollowTheGrammar(), "kCommands must list the grammar's letters in order");
    if (!Running()) return kNoPos;
    if (m_depth >= kMaxBlockDepth) return Malformed(pos, "blocks nested too deeply");
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(m_depth);

    // A run that reaches the end is reported where it began: that is where the "}", wait or jump
    // it never met belongs.
    const VelPos start = pos;
    for (;;) {
        // The filler after the script is no command: a run that gets there passes over all of it.
        if (pos >= m_scriptFilled && VelCommandIndex(m_scriptFiller) < 0) pos = kScriptSize;
        if (pos >= kScriptSize)
            return Malformed(start,
                             "the run that starts here reaches the end of the script (a \"}\", "
                             "wait or jump is missing)");
        const int index = VelCommandIndex(m_scriptBuffer[pos]);
        ++pos;
        if (index < 0) continue;
        const VelCommand& command = g_velGrammar[index];

        CommandArgs args;
        args.at = pos - 1;
        int number = 0;
        for (int i = 0; i < command.operandCount; ++i) {
            switch (command.operands[i].kind) {
                case VelOperandKind::Number:
                    pos = ReadNumber(pos, &args.n[number++]);
                    break;
                case VelOperandKind::Quoted:
                    pos = ReadQuoted(pos, m_quoteBuf, sizeof m_quoteBuf, &args.textLength);
                    if (pos != kNoPos && args.textLength >= sizeof m_quoteBuf)
                        Diagnose(args.at, "quoted text of " + std::to_string(args.textLength) +
                                              " bytes cut to " +
                                              std::to_string(sizeof m_quoteBuf - 1));
                    break;
                case VelOperandKind::Byte:
                    if (pos >= kScriptSize)
                        return Malformed(args.at, std::string("\"") + command.letter +
                                                      "\" at the very end of the script");
                    args.byte = m_scriptBuffer[pos++];
                    break;
            }
            if (pos == kNoPos) return kNoPos;
        }
        args.next = pos;
        if (TraceOn()) Trace(args.at, command, args);

        pos = (this->*kCommands[index].handler)(args);
        if (pos == kNoPos || !Running()) return kNoPos;
        if (command.end == VelEnd::ClosesBlock || command.end == VelEnd::Loads) return pos;
    }
}

// A digest of the scene a jump goes to and of every variable.
static uint64_t EntryDigest(int scene, const uint8_t* flags) {
    uint64_t h = 0xCBF29CE484222325ull ^ uint32_t(scene);
    for (int i = 0; i < kFlagCount; ++i)
        h = (h ^ flags[i]) * 0x100000001B3ull;
    return h;
}

bool CVelDoc::CountSceneChange() {
    // Up to its next wait a run does what the scene it jumps to and the variables make it do: a
    // jump that finds both as at an earlier jump of the same run has started the same circle
    // again, however much the scenes do on the way (loading pictures, say).
    const bool again = !m_runEntries.insert(EntryDigest(m_nextScene, m_flags)).second;
    if (!again && ++m_sceneChanges <= kMaxSceneChanges) return true;
    Malformed(m_jumpFrom, "scenes jump in a circle without ever waiting");
    return false;
}

void CVelDoc::BeginRun() {
    m_sceneChanges = 0;
    m_waitedInRun = false;
}

// A dialog waits for the player as a wait command does: the jumps before it are no part of a
// circle that the jumps after it might close.
void CVelDoc::PlayerWaitedInRun() {
    m_sceneChanges = 0;
    m_waitedInRun = true;
}

// Whether a load inside the run has already started the loaded game; the mark is used up.
bool CVelDoc::TakeLoadMark() {
    const bool loaded = m_loadedDuringRun != 0;
    m_loadedDuringRun = 0;
    return loaded;
}

// A run from the scene's label stopped at a jump to that same scene. The story would stand
// still there for good: nothing waits, and the jump is never followed.
void CVelDoc::SameSceneJump() {
    if (Running() && !m_waitedInRun && m_jumpFrom != kNoPos)
        Malformed(m_jumpFrom, "scenes jump in a circle without ever waiting");
}

// Scene 0 is the beginning of the text unless the script labels a scene 0 of its own.
VelPos CVelDoc::SceneStart(int scene) {
    VelPos body = FindScene(scene);
    return body == kNoPos && scene == 0 ? m_scriptStart : body;
}

// Follows a jump: finds the new scene and runs its entry block. Returns the scene's label
// position, or kNoPos when the story cannot go on.
VelPos CVelDoc::SceneChange() {
    // Scenes that jump at each other without a wait would search the whole script on every jump
    // (scene 0, unlabelled, always does): thousands of searches before the circle is noticed.
    // The script cannot change during a run, so each scene is searched for once a run.
    if (m_sceneChanges == 0) {
        m_runScenes.clear();
        m_runEntries.clear();
    }
    auto known = m_runScenes.find(m_nextScene);
    VelPos body = known != m_runScenes.end() ? known->second
                                             : (m_runScenes[m_nextScene] = SceneStart(m_nextScene));
    if (body == kNoPos) {
        return Malformed(m_jumpFrom,
                         "jump to scene " + std::to_string(m_nextScene) + ", which has no label");
    }
    if (!CountSceneChange()) return kNoPos;
    m_sceneBody = body;
    m_curScene = m_nextScene;
    m_choiceCount = 0;
    EnterScene(m_sceneBody);
    return Running() ? body : kNoPos;
}

void CVelDoc::RunUntilWait() {
    RunReports reports(*this);
    m_loadedDuringRun = 0;
    m_choiceCount = 0;
    BeginRun();
    for (;;) {
        const VelPos r = Execute(m_sceneBody);
        if (TakeLoadMark()) return;
        if (m_resumeAt != kNoPos || m_nextScene == -1) return;
        if (m_nextScene == m_curScene) {
            if (r == kNoPos) SameSceneJump();
            return;
        }
        if (SceneChange() == kNoPos || TakeLoadMark() || m_resumeAt != kNoPos) return;
    }
}

void CVelDoc::Resume() {
    if (!Running()) return;
    RunReports reports(*this);
    // A mark left by a load that ended an earlier run (from an entry block, say) is no news here.
    m_loadedDuringRun = 0;
    m_choiceCount = 0;
    BeginRun();
    VelPos start;
    bool fromLabel = false;
    if (m_resumeAt != kNoPos) {
        start = m_resumeAt;
        RecordSeen(m_resumeAt);
        m_resumeAt = kNoPos;
        m_waitTicks = 0;
    } else if (m_choiceIndex >= 0 && m_choiceIndex < kMaxChoices &&
               m_choiceTargets[m_choiceIndex] != kNoPos) {
        start = m_choiceTargets[m_choiceIndex];
    } else {
        start = m_sceneBody;
        fromLabel = true;
    }

    VelPos r = Execute(start);
    for (;;) {
        if (TakeLoadMark()) return;
        if (m_resumeAt != kNoPos) {
            m_awaitingChoice = 0;
            return;
        }
        if (m_nextScene == -1) return;
        if (m_nextScene != m_curScene) {
            if (SceneChange() == kNoPos || TakeLoadMark() || m_resumeAt != kNoPos) return;
            r = Execute(m_sceneBody);
            fromLabel = true;
            continue;
        }
        if (m_choiceCount != 0) {
            m_awaitingChoice = 1;
            Invalidate(m_app.m_pPictureWnd);
            return;
        }
        if (r == kNoPos) {
            if (fromLabel) SameSceneJump();
            return;
        }
        r = Execute(r);
    }
}

// ---- variables ----

uint8_t CVelDoc::Flag(uint32_t index, VelPos at) {
    if (index < uint32_t(kFlagCount)) return m_flags[index];
    Diagnose(at, "variable " + std::to_string(index) + " is above " +
                     std::to_string(kFlagCount - 1) + "; read as 0");
    return 0;
}

void CVelDoc::SetFlag(uint32_t index, uint32_t value, VelPos at) {
    if (index < uint32_t(kFlagCount)) {
        m_flags[index] = uint8_t(value);
    } else {
        Diagnose(at, "variable " + std::to_string(index) + " is above " +
                         std::to_string(kFlagCount - 1) + "; not written");
    }
}

VelPos CVelDoc::CmdIncrement(const CommandArgs& a) {
    SetFlag(a.n[0], Flag(a.n[0], a.at) + 1u, a.at);
    return a.next;
}

VelPos CVelDoc::CmdDecrement(const CommandArgs& a) {
    SetFlag(a.n[0], Flag(a.n[0], a.at) - 1u, a.at);
    return a.next;
}

VelPos CVelDoc::CmdAssign(const CommandArgs& a) {
    uint32_t n = a.n[0], v = a.n[1];
    // Showing a character through its variable starts its fade-in.
    const uint32_t shown = VelVar::kShownFirst;
    if (n >= shown && n < shown + kSlotCount && m_flags[n] == 0 && v != 0)
        m_spriteFade[n - shown] = 0;
    SetFlag(n, v, a.at);
    return a.next;
}

VelPos CVelDoc::Condition(const CommandArgs& a, bool holds) {
    if (holds) {
        VelPos r = Execute(a.next);
        return r == kNoPos ? kNoPos : SkipBlock(r);
    }
    VelPos second = SkipBlock(a.next);
    return second == kNoPos ? kNoPos : Execute(second);
}

VelPos CVelDoc::CmdLess(const CommandArgs& a) {
    return Condition(a, Flag(a.n[0], a.at) < a.n[1]);
}

VelPos CVelDoc::CmdGreater(const CommandArgs& a) {
    return Condition(a, Flag(a.n[0], a.at) > a.n[1]);
}

VelPos CVelDoc::CmdSwitch(const CommandArgs& a) {
    int64_t k = Flag(a.n[0], a.at);
    int64_t m = a.n[1];
    VelPos pos = a.next;
    for (int64_t i = 0; i < k && pos != kNoPos; ++i)
        pos = SkipBlock(pos);
    if (pos == kNoPos) return kNoPos;
    pos = Execute(pos);
    for (int64_t i = 0; i < m - k - 1 && pos != kNoPos; ++i)
        pos = SkipBlock(pos);
    return pos;
}

// ---- flow of control ----

VelPos CVelDoc::CmdEntryBlock(const CommandArgs& a) {
    return SkipBlock(a.next);
}

VelPos CVelDoc::CmdJump(const CommandArgs& a) {
    uint32_t n = a.n[0];
    if (n > kLastSavedScene) {
        Diagnose(a.at, "jump to scene " + std::to_string(n) +
                           ", above 65535: a save made there comes back in scene " +
                           std::to_string(n & kLastSavedScene));
    }
    m_nextScene = int(n);
    m_flags[VelVar::kSceneLow] = uint8_t(n & 0xFF);
    m_flags[VelVar::kSceneHigh] = uint8_t((n >> 8) & 0xFF);
    m_choiceCount = 0;
    m_jumpFrom = a.at;
    return kNoPos;
}

VelPos CVelDoc::CmdWait(const CommandArgs& a) {
    m_resumeAt = a.next;
    m_autoTicks = 0;
    if (m_app.m_skipHeld)
        m_waitTicks = 1;
    else
        m_waitTicks = a.n[0] != 0 ? int(a.n[0]) : -1;
    return kNoPos;
}

VelPos CVelDoc::CmdEnd(const CommandArgs&) {
    std::fputs("GAME END\n", stdout);
    std::fflush(stdout);
    m_nextScene = -1;
    return kNoPos;
}

VelPos CVelDoc::CmdBlockEnd(const CommandArgs& a) {
    return a.next;
}

VelPos CVelDoc::CmdKeepMarks(const CommandArgs& a) {
    (void)RecordPersistentFlags();  // told on standard error; the story goes on
    return a.next;
}

// ---- text and choices ----

// A line of the page: the first after a click starts a new page.
void CVelDoc::AddLine(const char* text, VelPos at) {
    const bool newPage = m_newPagePending || m_lineCount == 0;
    if (m_newPagePending) {
        m_newPagePending = 0;
        m_lineCount = 0;
    }
    if (m_lineCount >= kMaxLines) {
        static const std::string tooMany =
            "a " + Ordinal(kMaxLines + 1) + " line on one page; the line is left out";
        Diagnose(at, tooMany);
        return;
    }
    m_textLines[m_lineCount] = text;
    AddBacklogLine(m_textLines[m_lineCount], newPage);
    Invalidate(m_app.m_pTextWnd);
    ++m_lineCount;
}

VelPos CVelDoc::CmdProgress(const CommandArgs& a) {
    int marks = 0;
    for (int i = VelVar::kProgressFirst; i <= VelVar::kProgressLast; ++i)
        marks += m_flags[i] != 0;
    // Converted once: a script can hold this command many thousands of times over.
    static const std::string format = Sjis("＊＊＊＊　ゲーム進行度%dパーセント　＊＊＊＊");
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), marks * 100 / VelVar::kProgressCount);
    AddLine(text, a.at);
    return a.next;
}

VelPos CVelDoc::CmdText(const CommandArgs& a) {
    m_choiceMode = 0;
    AddLine(m_quoteBuf, a.at);
    return a.next;
}

VelPos CVelDoc::CmdChoice(const CommandArgs& a) {
    m_choiceMode = 1;
    if (m_choiceCount >= kMaxChoices) {
        Diagnose(a.at,
                 "a " + Ordinal(kMaxChoices + 1) + " choice in one list; the choice is left out");
    } else {
        m_choiceTexts[m_choiceCount] = m_quoteBuf;
        m_choiceTargets[m_choiceCount] = a.next;
        ++m_choiceCount;
    }
    VelPos after = SkipBlock(a.next);
    if (after == kNoPos) return kNoPos;
    Invalidate(m_app.m_pChoiceWnd);
    return after;
}

VelPos CVelDoc::CmdTextWindow(const CommandArgs& a) {
    m_textWindowShown = int(a.n[0]);
    Invalidate(m_app.m_pChoiceWnd);
    return a.next;
}
