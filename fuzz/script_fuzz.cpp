// The interpreter on any script, driven by any sequence of player input.
//
// Input: one byte choosing the script file (even: the inverted "IPTXT.DAT" of a new game; odd:
// the plain "IP_TEXT.TXT", loaded by the reload command after a new game on a stub), the script,
// then up to 64 events of two bytes each, their number in the last byte.
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzCommon.h"
#include "gfx/Compose.h"
#include "lint/ScriptLint.h"
#include "tests/support/TestArchive.h"

namespace {

constexpr int kMaxEvents = 64;
constexpr int kDialogAnswers[] = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 1, 2};

enum Event : uint8_t {
    kClick,        // Resume from wherever the story is, a new page pending and a choice index (or
                   // none): more than the player can do, to reach more of the interpreter
    kViewClick,    // the player's left click on choice `arg` (or on none)
    kTick,         // one timer tick
    kTicks,        // several ticks
    kCtrlDown,     // Ctrl pressed (the argument's low bit: first press)
    kCtrlUp,       // Ctrl released
    kAnswer,       // queues the next dialog answer
    kCommand,      // a document command 32771..32777
    kPaint,        // composes a frame, and presents it as the view does
    kHover,        // the pointer over choice `arg` (or over none)
    kRightButton,  // the right button
    kEventKinds,
};

// The choice of an event's argument: 0..15, or none.
int ChoiceOf(uint8_t arg) {
    const int k = int(arg % (kMaxChoices + 1));
    return k < kMaxChoices ? k : CVelDoc::kNoChoice;
}

void Paint(FuzzGame& g) {
    CVelDoc& doc = *g.doc;
    const ComposedFrame frame = ComposeFrame(doc, g.app, doc.m_windowsHidden);
    if (frame.present && frame.textLines) doc.TextShown();
}

void CheckState(const FuzzGame& g) {
    const CVelDoc& doc = *g.doc;
    FUZZ_CHECK(doc.m_lineCount >= 0 && doc.m_lineCount <= kMaxLines);
    FUZZ_CHECK(doc.m_choiceCount >= 0 && doc.m_choiceCount <= kMaxChoices);
    FUZZ_CHECK(doc.m_resumeAt == kNoPos || doc.m_resumeAt <= kScriptSize);
    FUZZ_CHECK(doc.m_sceneBody == kNoPos || doc.m_sceneBody <= kScriptSize);
    for (int i = 0; i < doc.m_choiceCount; ++i)
        FUZZ_CHECK(doc.m_choiceTargets[i] == kNoPos || doc.m_choiceTargets[i] <= kScriptSize);
    FUZZ_CHECK(doc.m_loopVoice == kNoSoundSlot || g.bank->InUse(doc.m_loopVoice));
    FUZZ_CHECK(doc.m_clipVoice == kNoSoundSlot || g.bank->InUse(doc.m_clipVoice));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool plain = data[0] & 1;
    size_t events = size >= 2 ? data[size - 1] % (kMaxEvents + 1) : 0;
    if (size < 2 + 2 * events) events = size >= 2 ? (size - 2) / 2 : 0;
    const size_t scriptEnd = size >= 2 ? size - 1 - 2 * events : 1;
    const uint8_t* script = data + 1;
    const size_t scriptSize = scriptEnd - 1;

    std::string inverted(reinterpret_cast<const char*>(script), scriptSize);
    if (plain) inverted = "I{}W0";  // a stub game that waits for the reload
    for (char& c : inverted)
        c = char(~uint8_t(c));
    FuzzWrite("IPTXT.DAT", inverted);
    FuzzWrite("IP_TEXT.TXT", script, scriptSize);
    static const std::string emptySave(kSaveSize, '\0');
    FuzzWrite("SVDAT.SAV", emptySave);

    // The checker and the game read the same grammar: a script the checker passes never stops
    // the game with an error, whatever the player does. (A direct Resume with any choice index
    // is no input of a player's.)
    bool playerOnly = true;
    for (size_t i = 0; i < events; ++i)
        playerOnly = playerOnly && data[scriptEnd + 2 * i] % kEventKinds != kClick;
    bool lintClean = false;
    if (playerOnly) {
        lintClean = true;
        const std::string_view text(reinterpret_cast<const char*>(script), scriptSize);
        for (const LintFinding& f :
             LintScript(text.substr(0, kScriptSize), TestPictureTable(), FuzzFolder() + "sound/"))
            lintClean = lintClean && !f.error;
    }

    FuzzGame g;
    CVelDoc& doc = *g.doc;
    auto checkClean = [&] {
        if (lintClean && doc.m_scriptBroken)
            FuzzCheckFailed("a script the checker passes stopped the game", __FILE__, __LINE__);
    };
    FUZZ_CHECK(doc.OnNewDocument());
    if (plain) FUZZ_CHECK(doc.OnCommand(ID_FILE_RELOAD_TEXT));
    CheckState(g);
    checkClean();

    const uint8_t* ev = data + scriptEnd;
    for (size_t i = 0; i < events; ++i) {
        const uint8_t kind = ev[2 * i] % kEventKinds;
        const uint8_t arg = ev[2 * i + 1];
        switch (kind) {
            case kClick:
                doc.m_awaitingChoice = 0;
                doc.m_newPagePending = 1;
                doc.m_choiceIndex = int(arg % (kMaxChoices + 2)) - 1;
                doc.Resume();
                doc.m_choiceIndex = -1;
                break;
            case kViewClick:
                doc.Click(ChoiceOf(arg));
                break;
            case kTick:
                doc.Tick(640, 480);
                break;
            case kTicks:
                for (int t = 0; t < arg % 32; ++t)
                    doc.Tick(640, 480);
                break;
            case kCtrlDown:
                doc.CtrlDown(arg & 1);
                break;
            case kCtrlUp:
                doc.CtrlUp();
                break;
            case kAnswer:
                g.dialogs.answers.push_back(kDialogAnswers[arg % 10]);
                break;
            case kCommand:
                doc.OnCommand(ID_FILE_RELOAD_TEXT + arg % 7);
                break;
            case kPaint:
                Paint(g);
                break;
            case kHover:
                doc.Hover(ChoiceOf(arg));
                break;
            case kRightButton:
                doc.RightButton();
                break;
            default:
                break;
        }
        CheckState(g);
        checkClean();
    }
    // Whatever the script did, the save file is still whole.
    FUZZ_CHECK(FuzzFileSize("SVDAT.SAV") >= (long long)kSaveSize);
    return 0;
}
