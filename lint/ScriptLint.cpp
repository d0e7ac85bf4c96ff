// The script checker. It reads the text once the way the dispatcher does, from the first byte on
// (which is how a new game's run reads it, and every other run starts at a position that reading
// also reaches), with blocks matched the way the block skips match them. Around that reading it
// does what the scene search does, and judges each command's operands by the rules the commands
// apply to them.
#include "lint/ScriptLint.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/ScriptScan.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "sound/SoundBank.h"

namespace {

constexpr size_t kNone = kLintNoPos;
static_assert(kLintNoPos == kScanEnd);
// The interpreter's own capacities.
constexpr size_t kQuoteLimit = kQuoteSize - 1;
constexpr size_t kNameLimit = kNameSize - 1;
constexpr uint32_t kLastFlag = kFlagCount - 1;
constexpr uint32_t kLastSlot = kSlotCount - 1;

std::string SavedSceneNote(uint32_t scene) {
    return "the save file keeps 16 bits of a scene number, so a save made there comes back in "
           "scene " +
           std::to_string(scene & kLastSavedScene);
}

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsCommand(uint8_t c) {
    return FindVelCommand(c) != nullptr;
}

std::string Quote(std::string_view utf8) {
    return "\"" + std::string(utf8) + "\"";
}
std::string Letter(uint8_t c) {
    return Quote(std::string(1, char(c)));
}

// What the run knows at a point of one sequence of commands. Counts are lower bounds where the
// run may take one of several blocks, so that the limits are reported only where they are sure.
struct Flow {
    bool live = true;          // the run can get here
    size_t stoppedAt = kNone;  // what keeps it from getting here, until reported
    int lines = 0;             // lines on the page
    int choicesMin = 0;        // choices collected
    int choicesMax = 0;
    bool lastChoiceMayEnd = false;    // the block of the last choice can end without a jump
    size_t textAfterChoices = kNone;  // a "P" after the last choice
    uint32_t scene = 0;               // the scene whose commands these are
    bool sinceLabel = false;          // run from the scene's label, and nothing waited since
    bool inEntry = false;             // inside the scene's entry block
    // The scenes a run from earlier labels is still in when it passes into this one without a
    // jump or a wait: these commands belong to them too.
    std::vector<uint32_t> alsoScenes;
};

enum class BlockKind { Entry, Choice, CondFirst, CondSecond, SwitchEarly, SwitchLast, Bare };

struct BlockContext {
    BlockKind kind;
    size_t commandAt;
};

struct Label {
    size_t at;  // the "S"
    uint32_t number;
    size_t numberAt;       // its first digit
    size_t after;          // the byte after its digits
    size_t entry = kNone;  // the first "I" after it, where the scene is entered
    bool proper = false;   // an "S" right before digits, outside quotes and blocks
};

class CLinter {
  public:
    CLinter(std::string_view text, const CPictureTable& pictures, const std::string& soundDir)
        : m_text(text),
          m_size(text.size()),
          m_lines(text),
          m_pictures(pictures),
          m_soundDir(soundDir) {}

    std::vector<LintFinding> Run();

  private:
    uint8_t At(size_t pos) const { return uint8_t(m_text[pos]); }
    void Report(size_t pos, bool error, std::string message);
    std::string Where(size_t pos) const;
    std::string Shown(size_t from, size_t to) const;
    std::string StopReason(size_t at) const;
    void Stop(size_t at);
    bool Unread(size_t pos) const { return m_stopAt != kNone && pos > m_stopAt; }

    size_t ScanPast(size_t pos, uint8_t byte) const;
    size_t ScanNumber(size_t pos, uint32_t* value, size_t* digitsAt) const;
    size_t ScanBlockRest(size_t pos) const;

    void CollectLabels();
    void FindEntries();
    void CheckStartPictures();
    void CheckEntries();
    void CheckLabels();
    void CheckJumps();
    void CheckCircles();
    void CheckSwitches();
    void Written(size_t at, uint8_t letter, uint32_t variable, uint32_t value);

    size_t Sequence(size_t pos, int depth, BlockKind kind, Flow* flow);
    size_t LabelHere(size_t pos, int depth, Flow* flow);
    size_t BareBlock(size_t pos, int depth, const Flow& flow);
    size_t StrayQuote(size_t pos, int depth);
    void CheckText(size_t pos);
    void GapText(size_t at, size_t from, size_t to, const char* what);
    void TopLevelText(size_t from, size_t to);
    size_t Command(size_t at, int depth, Flow* flow);
    void Jump(size_t at, uint32_t scene, const Flow* flow);

    bool Number(size_t at, size_t* pos, uint32_t* value);
    bool Quoted(size_t at, size_t* pos, int depth, size_t* open, size_t* length);
    size_t PassByte(size_t at, size_t pos);
    size_t Block(size_t pos, int depth, BlockContext context, Flow* flow, bool* found);
    size_t Condition(size_t at, size_t pos, int depth, Flow* flow);
    size_t Switch(size_t at, size_t pos, uint32_t count, int depth, Flow* flow);
    size_t EntryBlock(size_t at, size_t pos, int depth, Flow* flow);
    size_t Choice(size_t at, size_t pos, int depth, Flow* flow);
    void Merge(size_t at, const std::vector<Flow>& blocks, Flow* flow);
    void ListEnd(size_t pos, int depth, Flow* flow);
    void DropChoices(size_t at, Flow* flow);
    void AddLine(size_t at, Flow* flow);
    void CheckLeak(size_t at, const std::string& what);
    void CheckFlag(size_t at, uint32_t index);
    void CheckPicture(size_t at, size_t open, size_t length);
    void CheckSound(size_t at, size_t open, size_t length);

    std::string_view m_text;
    size_t m_size;
    LintLineIndex m_lines;
    const CPictureTable& m_pictures;
    std::string m_soundDir;
    std::vector<LintFinding> m_findings;

    std::vector<Label> m_labels;              // as the scene search meets them
    std::map<size_t, size_t> m_labelIndex;    // "S" position -> index in m_labels
    std::map<uint32_t, size_t> m_innerLabel;  // scene -> a label of it inside a block
    size_t m_firstI = kNone;                  // where a new game enters
    std::set<size_t> m_entries;               // every "I" at which a scene is entered
    std::set<size_t> m_entriesWithoutBlock;
    std::set<size_t> m_entriesRunInto;  // of those, the ones a run comes to without entering
    std::vector<std::pair<size_t, uint32_t>> m_jumps;
    std::set<size_t> m_reportedS;
    std::map<std::string, std::string> m_soundProblems;  // name -> what is wrong ("" for nothing)

    std::vector<BlockContext> m_blocks;  // the blocks around the reading position
    bool m_stop = false;                 // the structure is broken past repair, from m_stopAt
    size_t m_stopAt = kNone;
    size_t m_textReportedUntil = 0;
    bool m_sawLabel = false;
    bool m_sawTopEntry = false;
    size_t m_lastTopCommand = kNone;
    size_t m_strayClose = kNone;  // the closing quote of the stray quoted text being read

    // Jumps from one scene to another that a run may make with nothing waited for since the
    // scene's label: a circle of them keeps a run going round.
    struct SceneEdge {
        uint32_t from, to;
        size_t at;
    };
    std::vector<SceneEdge> m_unwaitedJumps;
    // What the script writes into its variables, for the switches that read them.
    struct VariableWrites {
        uint32_t largest = 0;  // the largest value a "=" stores
        bool stepped = false;  // "+" or "-" change it
    };
    std::map<uint32_t, VariableWrites> m_writes;
    struct SwitchSite {
        size_t at;
        uint32_t variable, blocks;
    };
    std::vector<SwitchSite> m_switches;
};

void CLinter::Report(size_t pos, bool error, std::string message) {
    m_findings.push_back({pos, error, std::move(message)});
}

std::string CLinter::Where(size_t pos) const {
    int line, column;
    m_lines.LineColumn(pos, &line, &column);
    return std::to_string(line) + ":" + std::to_string(column);
}

// A short piece of the text for a message.
std::string CLinter::Shown(size_t from, size_t to) const {
    constexpr size_t kShown = 24;
    bool cut = to - from > kShown;
    std::string piece(m_text.substr(from, cut ? kShown : to - from));
    for (char& c : piece)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return Quote(SjisToUtf8(piece) + (cut ? "..." : ""));
}

std::string CLinter::StopReason(size_t at) const {
    switch (At(at)) {
        case 'J':
            return "the run always jumps away at the \"J\" at " + Where(at);
        case 'X':
            return "the game always ends at the \"X\" at " + Where(at);
        case '}':
            return "the choice list that ends at " + Where(at) + " is left only by jumps";
        default:
            return "every block of the " + Letter(At(at)) + " at " + Where(at) + " ends the run";
    }
}

// Past a broken quote or brace nothing can be read as the game would read it.
void CLinter::Stop(size_t at) {
    if (m_stop) return;
    m_stop = true;
    m_stopAt = at;
}

// ---- the lexical rules, bounded by the end of the text ----

size_t CLinter::ScanPast(size_t pos, uint8_t byte) const {
    return ::ScanPast(BytesOf(m_text), pos, byte);
}

size_t CLinter::ScanNumber(size_t pos, uint32_t* value, size_t* digitsAt) const {
    return ::ScanNumber(BytesOf(m_text), pos, value, digitsAt);
}

size_t CLinter::ScanBlockRest(size_t pos) const {
    size_t quoteAt;
    return ::ScanBlockRest(BytesOf(m_text), pos, &quoteAt);
}

// ---- scenes ----

// The scene search, step by step: every "S" outside blocks is a label, quoted text or not, and
// the byte after a label's digits is looked at only for "{".
void CLinter::CollectLabels() {
    size_t pos = 0;
    while (pos < m_size) {
        if (At(pos) == 'S') {
            Label label;
            label.at = pos;
            pos = ScanNumber(pos, &label.number, &label.numberAt);
            if (pos == kNone) return;
            label.after = pos;
            m_labelIndex[label.at] = m_labels.size();
            m_labels.push_back(label);
            if (pos >= m_size) return;
        }
        if (At(pos) == '{') {
            pos = ScanBlockRest(pos + 1);
            if (pos == kNone) return;
        } else {
            ++pos;
        }
    }
}

void CLinter::FindEntries() {
    // Labels come in the order of the text, so one forward scan finds every first "I".
    size_t nextI = kNone;
    bool noMore = false;
    auto entry = [&](size_t from) {
        if (!noMore && (nextI == kNone || nextI < from)) {
            size_t after = ScanPast(from, 'I');
            noMore = after == kNone;
            nextI = noMore ? kNone : after - 1;
        }
        if (nextI == kNone) return kNone;
        m_entries.insert(nextI);
        size_t p = nextI + 1;
        while (p < m_size && IsBlank(At(p)))
            ++p;
        if (p >= m_size || At(p) != '{') m_entriesWithoutBlock.insert(nextI);
        return nextI;
    };
    m_firstI = entry(0);
    for (Label& label : m_labels)
        label.entry = entry(label.after);
}

void CLinter::CheckStartPictures() {
    for (const char* name : g_startPictures) {
        if (FindPicture(m_pictures, Sjis(name)) < 0)
            Report(kNone, true,
                   "the picture table has no " + Quote(name) + ", which every game loads at start");
    }
}

void CLinter::CheckEntries() {
    std::set<size_t> reported, errors;
    // Whether a "{" follows the "I" at i, and whether commands stand between them.
    auto skipped = [&](size_t i, bool* commands) {
        const size_t brace = ScanPast(i + 1, '{');
        *commands = false;
        for (size_t p = i + 1; p + 1 < brace && p < m_size && !*commands; ++p)
            *commands = IsCommand(At(p)) || At(p) == '"';
        return brace != kNone;
    };
    auto withoutBlock = [&](size_t i, const std::string& what) {
        if (!m_entriesWithoutBlock.count(i) || !reported.insert(i).second) return;
        // Entering the scene runs the commands before the "{" too; the run from the label skips
        // them with the block.
        bool commands;
        skipped(i, &commands);
        if (commands) {
            errors.insert(i);
            Report(i, true,
                   "the \"I\" at which " + what +
                       " is not followed by a block: entering the scene runs the commands before "
                       "its \"{\", which every run from the label skips");
        } else {
            Report(i, false, "the \"I\" at which " + what + " is not followed by a block");
        }
    };
    if (m_firstI == kNone) {
        Report(kNone, true, "there is no \"I\" in the text: a new game has no entry block to run");
    } else {
        withoutBlock(m_firstI, "a new game starts");
    }
    std::vector<const Label*> proper;
    for (const Label& label : m_labels)
        if (label.proper || Unread(label.at)) proper.push_back(&label);
    for (size_t k = 0; k < proper.size(); ++k) {
        const Label& label = *proper[k];
        if (Unread(label.at)) break;
        const std::string scene = "scene " + std::to_string(label.number);
        const size_t i = label.entry;
        if (i == kNone) {
            Report(label.at, true,
                   "no \"I\" follows the label of " + scene +
                       ": entering the scene runs into the end of the text");
            continue;
        }
        if (k + 1 < proper.size() && i > proper[k + 1]->at) {
            Report(label.at, false,
                   scene +
                       " has no entry block before the next label: entering it runs from the "
                       "\"I\" at " +
                       Where(i) + ", past the label of scene " +
                       std::to_string(proper[k + 1]->number));
            continue;
        }
        withoutBlock(i, scene + " is entered");
    }
    // A run that comes to such an "I" skips its block as at any other "I": to the next "{",
    // wherever it is, passing over what stands before it. With no "{" after it the story stops.
    for (size_t i : m_entriesRunInto) {
        bool commands;
        const bool brace = skipped(i, &commands);
        if (!errors.count(i) && (!brace || (commands && !reported.count(i))))
            Report(i, true, "\"I\" needs a block: the run skips to the next \"{\", wherever it is");
    }
}

void CLinter::CheckLabels() {
    std::map<uint32_t, size_t> first;
    for (const Label& label : m_labels) {
        if (Unread(label.at)) break;
        if (label.proper && label.number > kLastSavedScene)
            Report(label.at, true,
                   "label of scene " + std::to_string(label.number) +
                       ", above 65535: " + SavedSceneNote(label.number));
        auto [it, fresh] = first.emplace(label.number, label.at);
        if (!fresh && label.proper) {
            Report(label.at, false,
                   "a second label of scene " + std::to_string(label.number) +
                       ": the scene search stops at the first, at " + Where(it->second));
        }
        if (!label.proper && !m_reportedS.count(label.at)) {
            Report(label.at, false,
                   "the scene search takes this \"S\" for the label of scene " +
                       std::to_string(label.number) + " (the number at " + Where(label.numberAt) +
                       ")");
        }
    }
}

void CLinter::CheckJumps() {
    std::map<uint32_t, const Label*> first;
    for (const Label& label : m_labels)
        first.emplace(label.number, &label);
    for (auto [at, scene] : m_jumps) {
        auto it = first.find(scene);
        const std::string name = "scene " + std::to_string(scene);
        if (scene > kLastSavedScene)
            Report(at, true, "jump to " + name + ", above 65535: " + SavedSceneNote(scene));
        if (it == first.end()) {
            if (scene == 0) continue;  // without a label of its own, the beginning of the text
            std::string message = "jump to " + name + ", which has no label";
            auto inner = m_innerLabel.find(scene);
            if (inner != m_innerLabel.end())
                message += " (the one at " + Where(inner->second) +
                           " lies inside a block, where the scene search never looks)";
            Report(at, true, message);
        } else if (!it->second->proper && !Unread(it->second->at)) {
            Report(at, true,
                   "jump to " + name + ": the scene search stops at the \"S\" at " +
                       Where(it->second->at) + ", which is not its label");
        }
    }
}

// Scenes that can jump at each other without a wait keep one run going round them: the game
// stops such a run when it comes round to the same scene with the same variables.
void CLinter::CheckCircles() {
    std::map<uint32_t, std::vector<const SceneEdge*>> out;
    for (const SceneEdge& e : m_unwaitedJumps)
        out[e.from].push_back(&e);
    // Each scene's component of the graph (Tarjan's algorithm, without recursion: a script may
    // hold thousands of scenes).
    std::map<uint32_t, int> index, low;
    std::map<uint32_t, uint32_t> component;
    std::vector<uint32_t> stack;
    std::set<uint32_t> onStack;
    int next = 0;
    for (const auto& [start, edges] : out) {
        if (index.count(start)) continue;
        std::vector<std::pair<uint32_t, size_t>> walk{{start, 0}};
        index[start] = low[start] = next++;
        stack.push_back(start);
        onStack.insert(start);
        while (!walk.empty()) {
            auto& [v, i] = walk.back();
            const auto found = out.find(v);
            if (found != out.end() && i < found->second.size()) {
                const uint32_t w = found->second[i++]->to;
                if (!index.count(w)) {
                    index[w] = low[w] = next++;
                    stack.push_back(w);
                    onStack.insert(w);
                    walk.push_back({w, 0});
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                uint32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack.erase(w);
                    component[w] = v;
                } while (w != v);
            }
            const uint32_t done = v;
            walk.pop_back();
            if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
        }
    }
    // One finding for each circle, at its first jump in the text.
    std::map<uint32_t, std::vector<const SceneEdge*>> circles;
    for (const SceneEdge& e : m_unwaitedJumps)
        if (component.count(e.to) && component[e.from] == component[e.to])
            circles[component[e.from]].push_back(&e);
    for (auto& [root, edges] : circles) {
        std::sort(edges.begin(), edges.end(),
                  [](const SceneEdge* a, const SceneEdge* b) { return a->at < b->at; });
        std::set<uint32_t> scenes;
        for (const SceneEdge* e : edges)
            scenes.insert(e->from);
        std::string names;
        for (uint32_t scene : scenes)
            names += (names.empty() ? "" : ", ") + std::to_string(scene);
        Report(edges.front()->at, true,
               "scenes " + names +
                   " can jump in a circle without ever waiting: the game stops the story when a "
                   "run comes round with the same variables");
    }
}

void CLinter::Written(size_t at, uint8_t letter, uint32_t variable, uint32_t value) {
    VariableWrites& w = m_writes[variable];
    if (letter == '=')
        w.largest = std::max(w.largest, value & 0xFF);
    else
        w.stepped = true;
    if (variable == VelVar::kSceneLow || variable == VelVar::kSceneHigh)
        Report(at, true,
               "variable " + std::to_string(variable) +
                   " holds the scene number that a save keeps: a save after this resumes a scene "
                   "that no jump named");
}

// A switch whose variable reaches its count of blocks runs a block of the text after them. Only
// variables the script sets to small enough values, and never counts up or down, are sure to stay
// below it; the game's own variables (800 and above) may come from a save file.
void CLinter::CheckSwitches() {
    for (const SwitchSite& f : m_switches) {
        if (f.blocks == 0 || f.blocks > 255) continue;  // reported already, or never reached
        const auto w = m_writes.find(f.variable);
        const bool bounded =
            f.variable < VelVar::kEngineFirst &&
            (w == m_writes.end() || (!w->second.stepped && w->second.largest < f.blocks));
        if (bounded) continue;
        Report(f.at, true,
               "\"F\" switches on variable " + std::to_string(f.variable) + ", which can reach " +
                   std::to_string(f.blocks) +
                   " or more: the run then goes on into the text after its blocks");
    }
}

// ---- reading the text as the dispatcher does ----

size_t CLinter::Sequence(size_t pos, int depth, BlockKind kind, Flow* flow) {
    for (;;) {
        if (m_stop) return kNone;
        if (pos >= m_size) {
            if (depth > 0) return kNone;
            if (flow->live) {
                Report(m_lastTopCommand == kNone ? 0 : m_lastTopCommand, true,
                       "the run can go on from here into the end of the text: no \"J\" or "
                       "\"X\" ends it");
            }
            return m_size;
        }
        const uint8_t c = At(pos);
        if (c == '}') {
            if (depth == 0 || kind == BlockKind::Choice) ListEnd(pos, depth, flow);
            if (depth == 0) m_lastTopCommand = pos;
            if (depth > 0) return pos + 1;
            ++pos;
            continue;
        }
        if (c == '{') {
            pos = BareBlock(pos, depth, *flow);
        } else if (c == '"') {
            pos = StrayQuote(pos, depth);
        } else if (c == 'S' && pos + 1 < m_size && IsScriptDigit(At(pos + 1))) {
            pos = LabelHere(pos, depth, flow);
        } else if (IsBlank(c) || IsScriptDigit(c)) {
            ++pos;
        } else {
            CheckText(pos);
            if (!IsCommand(c)) {
                ++pos;
                continue;
            }
            // An "I" at which a scene is entered runs when the scene is entered.
            if (!flow->live && flow->stoppedAt != kNone && !(c == 'I' && m_entries.count(pos))) {
                Report(pos, false, "this never runs: " + StopReason(flow->stoppedAt));
                flow->stoppedAt = kNone;
            }
            if (depth == 0) m_lastTopCommand = pos;
            pos = Command(pos, depth, flow);
        }
        if (pos == kNone) return kNone;
    }
}

size_t CLinter::LabelHere(size_t pos, int depth, Flow* flow) {
    uint32_t number = 0;
    size_t digitsAt = 0;
    size_t after = ScanNumber(pos + 1, &number, &digitsAt);
    if (depth > 0) {
        m_innerLabel.emplace(number, pos);
        Report(pos, false,
               "a label inside a block: the scene search never finds scene " +
                   std::to_string(number) + " here");
        return after;
    }
    auto it = m_labelIndex.find(pos);
    if (it == m_labelIndex.end()) {
        Report(pos, false,
               "the scene search never reaches this label of scene " + std::to_string(number) +
                   ": something before it outside blocks misleads the search");
    } else {
        m_labels[it->second].proper = true;
    }
    // From the start of the text the run passes into the first label when no entry block of
    // its own came first: that is how a new game reaches the first scene.
    if (flow->live && (m_sawLabel || m_sawTopEntry)) {
        Report(pos, false,
               "the run before this label goes on into scene " + std::to_string(number) +
                   " and skips its entry block: a \"J\", \"X\" or choice list is missing");
    }
    m_sawLabel = true;
    const Flow before = *flow;
    *flow = Flow{};
    flow->scene = number;
    flow->sinceLabel = true;
    if (before.live && before.sinceLabel) {
        flow->alsoScenes = before.alsoScenes;
        flow->alsoScenes.push_back(before.scene);
    }
    m_lastTopCommand = pos;
    return after;
}

// A "{" that no command reads: the run passes over it and the "}" then ends the run it is in,
// while the block skips and the scene search take the pair for a block.
size_t CLinter::BareBlock(size_t pos, int depth, const Flow& flow) {
    Report(pos, false,
           "a block that no command reads: the run passes over this \"{\", and its \"}\" ends the "
           "run it is in");
    Flow inner = flow;
    bool found;
    return Block(pos, depth, {BlockKind::Bare, pos}, &inner, &found);
}

// A quote that no command reads. The run reads the bytes between it and the next quote as
// commands, as it reads any other bytes, while the block skips and the scene search pass over
// them: the checker reads them as the run does. Braces among them would end or open blocks for
// the one and not for the other, which no reading can follow.
size_t CLinter::StrayQuote(size_t pos, int depth) {
    if (pos == m_strayClose) {  // the closing quote of one already reported
        m_strayClose = kNone;
        return pos + 1;
    }
    size_t close = ScanPast(pos + 1, '"');
    if (close == kNone) {
        Report(pos, true, "unclosed quote: no '\"' follows before the end of the text");
        Stop(pos);
        return kNone;
    }
    if (depth == 0) TopLevelText(pos + 1, close - 1);
    const std::string_view inside = m_text.substr(pos + 1, close - 2 - pos);
    if (inside.find_first_of("{}") != std::string_view::npos) {
        Report(pos, true,
               "quoted text that no command reads holds a brace: the run reads it as a command, "
               "while the block skips pass over it, so the two disagree on where blocks end");
        return close;
    }
    Report(pos, false,
           "quoted text that no command reads: the run reads the bytes inside it as commands, "
           "while the block skips pass over it");
    m_strayClose = close - 1;
    return pos + 1;
}

// Bytes outside quotes that the dispatcher reads: words and Japanese text hold command letters.
void CLinter::CheckText(size_t pos) {
    if (pos < m_textReportedUntil) return;
    const uint8_t c = At(pos);
    if (c >= 0x80) {
        size_t end = pos;
        std::string commands;
        while (end < m_size && At(end) >= 0x80) {
            if (IsSjisLead(At(end)) && end + 1 < m_size) {
                uint8_t trail = At(end + 1);
                if (IsCommand(trail) && commands.find(char(trail)) == std::string::npos)
                    commands += char(trail);
                end += 2;
            } else {
                ++end;
            }
        }
        std::string message = "Shift-JIS text outside quotes " + Shown(pos, end);
        if (!commands.empty()) message += ": its bytes " + Quote(commands) + " run as commands";
        Report(pos, false, message);
        m_textReportedUntil = end;
        return;
    }
    if (!IsLetter(c) || (pos > 0 && IsLetter(At(pos - 1)))) return;
    size_t end = pos;
    bool other = false;
    std::string commands;
    while (end < m_size && IsLetter(At(end))) {
        uint8_t l = At(end++);
        if (!IsCommand(l))
            other = true;
        else if (commands.find(char(l)) == std::string::npos)
            commands += char(l);
    }
    if (end - pos >= 2 && other && !commands.empty()) {
        Report(pos, false,
               "text outside quotes: the letters " + Quote(commands) + " of " + Shown(pos, end) +
                   " run as commands");
        m_textReportedUntil = end;
    }
}

// Text between a command and its operand, passed over by the operand's reading.
void CLinter::GapText(size_t at, size_t from, size_t to, const char* what) {
    from = std::max(from, m_textReportedUntil);
    size_t first = from;
    while (first < to && !IsLetter(At(first)) && At(first) < 0x80)
        ++first;
    if (first >= to) return;
    Report(first, false,
           "text outside quotes: " + Letter(At(at)) + " passes over " + Shown(first, to) +
               " to reach its " + what);
    m_textReportedUntil = to;
}

// Quoted text outside blocks: the scene search does not pass over it, so an "S" there starts a
// label and a "{" a block, also as the second byte of a Shift-JIS character.
void CLinter::TopLevelText(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        bool second = false;
        if (IsSjisLead(At(i)) && i + 1 < to) {
            ++i;
            second = true;
        }
        const uint8_t c = At(i);
        if (c != 'S' && c != '{') continue;
        std::string message = second ? "the second byte of a Shift-JIS character in text "
                                       "outside blocks is " +
                                           Letter(c)
                                     : "an " + Letter(c) + " in text outside blocks";
        if (c == 'S') {
            m_reportedS.insert(i);
            auto it = m_labelIndex.find(i);
            message += it == m_labelIndex.end()
                           ? ": the scene search may take it for a label"
                           : ": the scene search takes it for the label of scene " +
                                 std::to_string(m_labels[it->second].number);
        } else {
            message += ": the scene search skips from there to a matching \"}\"";
        }
        Report(i, false, message);
    }
}

bool CLinter::Number(size_t at, size_t* pos, uint32_t* value) {
    *value = 0;
    size_t p = *pos;
    while (p < m_size && !IsScriptDigit(At(p))) {
        const uint8_t c = At(p);
        if (c == '"' || c == '{' || c == '}') {
            Report(at, true,
                   Letter(At(at)) + " needs a number, but the " + Letter(c) + " at " + Where(p) +
                       " comes first");
            *pos = p;
            return false;
        }
        ++p;
    }
    if (p >= m_size) {
        Report(at, true,
               Letter(At(at)) + " needs a number; none follows before the end of the text");
        *pos = m_size;
        return false;
    }
    GapText(at, *pos, p, "number");
    if (p > *pos && At(p - 1) == '-')
        Report(p - 1, false, "numbers have no sign: the \"-\" is passed over");
    size_t digitsAt;
    *pos = ScanNumber(p, value, &digitsAt);
    return true;
}

bool CLinter::Quoted(size_t at, size_t* pos, int depth, size_t* open, size_t* length) {
    size_t p = *pos;
    while (p < m_size && At(p) != '"') {
        if (At(p) == '{' || At(p) == '}') {
            Report(at, true,
                   Letter(At(at)) + " needs a quoted text, but the " + Letter(At(p)) + " at " +
                       Where(p) + " comes first");
            *pos = p;
            return false;
        }
        ++p;
    }
    if (p >= m_size) {
        Report(at, true,
               Letter(At(at)) + " needs a quoted text; none follows before the end of the text");
        *pos = m_size;
        return false;
    }
    GapText(at, *pos, p, "quoted text");
    size_t close = ScanPast(p + 1, '"');
    if (close == kNone) {
        Report(p, true, "unclosed quote: no '\"' follows before the end of the text");
        Stop(p);
        *pos = m_size;
        return false;
    }
    *open = p + 1;
    *length = close - 1 - *open;
    if (*length > kQuoteLimit)
        Report(p, false,
               "quoted text of " + std::to_string(*length) +
                   " bytes: the game keeps only the first " + std::to_string(kQuoteLimit));
    if (depth == 0) TopLevelText(*open, close - 1);
    *pos = close;
    return true;
}

// "E", "R", "U" and "L" pass over the byte after them, whatever it is.
size_t CLinter::PassByte(size_t at, size_t pos) {
    if (pos >= m_size) {
        Report(at, true,
               Letter(At(at)) + " at the very end of the text: it passes over one more byte");
        return m_size;
    }
    const uint8_t c = At(pos);
    if (c == '"' || c == '{' || c == '}') {
        Report(at, true,
               Letter(At(at)) + " passes over the next byte unread: the run loses this " +
                   Letter(c) + ", which the block skips still count (put a blank after " +
                   Letter(At(at)) + ")");
        return pos;
    }
    if (IsCommand(c))
        Report(at, false,
               Letter(At(at)) + " passes over the next byte unread: the command " + Letter(c) +
                   " there does not run");
    return pos + 1;
}

size_t CLinter::Block(size_t pos, int depth, BlockContext context, Flow* flow, bool* found) {
    size_t p = pos;
    while (p < m_size && IsBlank(At(p)))
        ++p;
    *found = p < m_size && At(p) == '{';
    if (!*found) return p;
    if (depth + 1 > kMaxBlockDepth) {
        Report(p, true,
               "blocks nested more than " + std::to_string(kMaxBlockDepth) +
                   " deep: the game refuses to run them");
        Stop(p);
        return kNone;
    }
    m_blocks.push_back(context);
    size_t end = Sequence(p + 1, depth + 1, context.kind, flow);
    m_blocks.pop_back();
    if (end == kNone && !m_stop) {
        Report(p, true, "unclosed brace: this \"{\" has no matching \"}\"");
        Stop(p);
    }
    // Where a skip of this block ends, passing over quoted text: where the run ends it too, or
    // the run and the skips read different blocks from here on.
    if (end != kNone && !m_stop) {
        const size_t skipEnd = ScanBlockRest(p + 1);
        if (skipEnd != end) {
            Report(p, true,
                   skipEnd == kNone
                       ? "a skip of this block finds no end: it pairs the quotes in it other than "
                         "the run does, and an unclosed quote is left"
                       : "a skip of this block ends at " + Where(skipEnd - 1) + ", the run at " +
                             Where(end - 1) + ": the two pair the quotes in it differently");
        }
    }
    return end;
}

// The run after several blocks of which one runs: it goes on when one of them lets it.
void CLinter::Merge(size_t at, const std::vector<Flow>& blocks, Flow* flow) {
    bool any = false;
    Flow merged;
    bool allText = true;
    for (const Flow& b : blocks) {
        if (!b.live) continue;
        if (!any) {
            merged = b;
            any = true;
            continue;
        }
        merged.lines = std::min(merged.lines, b.lines);
        merged.choicesMin = std::min(merged.choicesMin, b.choicesMin);
        merged.choicesMax = std::max(merged.choicesMax, b.choicesMax);
        merged.lastChoiceMayEnd = merged.lastChoiceMayEnd || b.lastChoiceMayEnd;
        merged.sinceLabel = merged.sinceLabel && b.sinceLabel;
        allText = allText && b.textAfterChoices != kNone;
    }
    if (blocks.empty()) return;
    if (!any) {
        if (flow->live) {
            flow->live = false;
            flow->stoppedAt = at;
        }
        return;
    }
    if (!allText) merged.textAfterChoices = kNone;
    merged.stoppedAt = kNone;
    merged.live = flow->live;
    *flow = merged;
}

size_t CLinter::Condition(size_t at, size_t pos, int depth, Flow* flow) {
    const char letter = char(At(at));
    Flow first = *flow, second = *flow;
    bool found;
    size_t end = Block(pos, depth, {BlockKind::CondFirst, at}, &first, &found);
    if (!found) {
        Report(at, true, Letter(letter) + " needs two blocks; no \"{\" follows it");
        return end;
    }
    if (end == kNone) return kNone;
    size_t end2 = Block(end, depth, {BlockKind::CondSecond, at}, &second, &found);
    if (!found) {
        Report(at, true, Letter(letter) + " needs two blocks; only one follows it");
        Merge(at, {first}, flow);
        return end2;
    }
    if (end2 == kNone) return kNone;
    Merge(at, {first, second}, flow);
    return end2;
}

size_t CLinter::Switch(size_t at, size_t pos, uint32_t count, int depth, Flow* flow) {
    std::vector<Flow> blocks;
    bool found = true;
    while (blocks.size() < count) {
        Flow b = *flow;
        BlockKind kind = blocks.size() + 1 < count ? BlockKind::SwitchEarly : BlockKind::SwitchLast;
        size_t end = Block(pos, depth, {kind, at}, &b, &found);
        if (!found) break;
        if (end == kNone) return kNone;
        blocks.push_back(b);
        pos = end;
    }
    if (count == 0) {
        Report(at, true, "\"F\" with 0 blocks: it would run whatever block comes next");
    } else if (blocks.size() < count) {
        Report(at, true,
               "\"F\" is followed by " + std::to_string(blocks.size()) + " block" +
                   (blocks.size() == 1 ? "" : "s") + " but counts " + std::to_string(count));
    }
    Merge(at, blocks, flow);
    return pos;
}

size_t CLinter::EntryBlock(size_t at, size_t pos, int depth, Flow* flow) {
    const bool entry = m_entries.count(at) != 0;
    if (!entry)
        Report(at, false,
               "this \"I\" block never runs: a scene is entered only at the first \"I\" after its "
               "label, and every run from the label skips \"I\" blocks");
    if (depth == 0) m_sawTopEntry = true;
    Flow inner = *flow;
    // A jump in the entry block is followed only after the scene has run from its label, and one
    // to the scene itself changes nothing; one to another scene may follow without a wait.
    inner.inEntry = true;
    bool found;
    size_t end = Block(pos, depth, {BlockKind::Entry, at}, &inner, &found);
    if (!found) {
        if (!entry) {
            Report(at, true,
                   "\"I\" needs a block: the run skips to the next \"{\", wherever it is");
        } else {
            if (flow->live) m_entriesRunInto.insert(at);
            // Entering the scene runs on from here, whatever came before.
            flow->live = true;
            flow->stoppedAt = kNone;
        }
        return end;
    }
    // The scene's main commands run after the entry block whatever it does; a run from the label
    // passes over it.
    inner.live = flow->live;
    inner.stoppedAt = kNone;
    inner.sinceLabel = flow->sinceLabel;
    inner.inEntry = flow->inEntry;
    *flow = inner;
    return end;
}

size_t CLinter::Choice(size_t at, size_t pos, int depth, Flow* flow) {
    if (flow->live) {
        ++flow->choicesMin;
        ++flow->choicesMax;
        if (flow->choicesMin == kMaxChoices + 1)
            Report(at, false,
                   "a " + Ordinal(kMaxChoices + 1) + " choice in one list: the game offers only " +
                       std::to_string(kMaxChoices));
        flow->textAfterChoices = kNone;
    }
    // A picked choice starts a new page.
    Flow inner;
    bool found;
    size_t end = Block(pos, depth, {BlockKind::Choice, at}, &inner, &found);
    if (!found) {
        Report(at, true, "\"C\" needs a block after its caption; no \"{\" follows it");
        return end;
    }
    if (end == kNone) return kNone;
    flow->lastChoiceMayEnd = inner.live;
    if (inner.live) CheckLeak(at, "when this choice is picked and its block ends without a jump,");
    return end;
}

// A block end that offers the choices collected: the top level and a choice's own block.
void CLinter::ListEnd(size_t pos, int depth, Flow* flow) {
    if (!flow->live) return;
    if (flow->choicesMax == 0) {
        if (depth == 0)
            Report(pos, false,
                   "a \"}\" outside blocks with no choices before it: the run stops here with "
                   "nothing to wait for");
        return;
    }
    if (flow->textAfterChoices != kNone && flow->choicesMin > 0)
        Report(flow->textAfterChoices, false,
               "a \"P\" after the choices of a list: the player then cannot pick any of them");
    const bool passes = flow->choicesMin == 0 || flow->lastChoiceMayEnd;
    Flow next;
    next.live = passes;
    next.stoppedAt = passes ? kNone : pos;
    *flow = next;
}

void CLinter::DropChoices(size_t at, Flow* flow) {
    if (flow->live && flow->choicesMin > 0)
        Report(at, false,
               "the choices collected before this " + Letter(At(at)) +
                   " are never offered: a choice list ends with \"}\"");
    flow->choicesMin = flow->choicesMax = 0;
    flow->textAfterChoices = kNone;
    flow->lastChoiceMayEnd = false;
}

void CLinter::AddLine(size_t at, Flow* flow) {
    if (!flow->live) return;
    if (++flow->lines == kMaxLines + 1)
        Report(at, false,
               "a " + Ordinal(kMaxLines + 1) + " line on one page: the game shows only " +
                   std::to_string(kMaxLines));
}

// A run resumed inside a block has lost the command that would skip the blocks after it: at
// that block's end it goes on into the next one.
void CLinter::CheckLeak(size_t at, const std::string& what) {
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        if (it->kind != BlockKind::CondFirst && it->kind != BlockKind::SwitchEarly) continue;
        Report(at, false,
               what + " the run goes on past the end of this block of the " +
                   Letter(At(it->commandAt)) + " at " + Where(it->commandAt) +
                   " into the block after it");
        return;
    }
}

void CLinter::CheckFlag(size_t at, uint32_t index) {
    if (index > kLastFlag)
        Report(at, true,
               "variable " + std::to_string(index) + " is above " + std::to_string(kLastFlag));
}

void CLinter::CheckPicture(size_t at, size_t open, size_t length) {
    if (length > kNameLimit) {
        Report(at, true,
               "picture name of " + std::to_string(length) + " bytes: names have at most " +
                   std::to_string(kNameLimit));
        return;
    }
    std::string name(m_text.substr(open, length));
    if (FindPicture(m_pictures, name) < 0)
        Report(at, true, "picture " + Quote(SjisToUtf8(name)) + " is not in the picture table");
}

void CLinter::CheckSound(size_t at, size_t open, size_t length) {
    if (length > kNameLimit) {
        Report(at, true,
               "sound name of " + std::to_string(length) + " bytes: names have at most " +
                   std::to_string(kNameLimit));
        return;
    }
    const std::string utf8 = SjisToUtf8(m_text.substr(open, length));
    auto cached = m_soundProblems.find(utf8);
    if (cached == m_soundProblems.end()) {
        std::string problem;
        if (!IsPlainSoundName(utf8)) {
            problem = "sound name " + Quote(utf8) + " is not a plain file name";
        } else {
            const std::string path = FindNoCase(m_soundDir, utf8);
            // Looked at before it is opened: a named pipe of the name would hold the check up.
            struct stat st;
            std::ifstream in;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                in.open(path, std::ios::binary);
            if (!in.is_open()) {
                problem = "sound file " + Quote(utf8) + " is not in " + m_soundDir;
            } else if (uint64_t(st.st_size) > kMaxSoundFileBytes) {
                problem = "sound file " + Quote(utf8) + " cannot be played: it is " +
                          std::to_string(st.st_size) + " bytes long, more than the " +
                          std::to_string(kMaxSoundFileBytes) + " a sound may have";
            } else {
                std::ostringstream bytes;
                bytes << in.rdbuf();
                const std::string wav = bytes.str();
                VelResult<WavData> parsed =
                    ParseWav(reinterpret_cast<const uint8_t*>(wav.data()), wav.size());
                if (!parsed)
                    problem =
                        "sound file " + Quote(utf8) + " cannot be played: " + parsed.error().reason;
            }
        }
        cached = m_soundProblems.emplace(utf8, problem).first;
    }
    if (!cached->second.empty()) Report(at, true, cached->second);
}

// One command, read by its row of the grammar: its operands in order, each judged by its role,
// then its blocks, then how it leaves the run.
size_t CLinter::Command(size_t at, int depth, Flow* flow) {
    const VelCommand& command = *FindVelCommand(At(at));
    size_t pos = at + 1;
    uint32_t blockCount = 0, numbers[4] = {};
    int numberCount = 0;
    bool read = true;  // every operand could be read: the blocks follow
    for (int i = 0; i < command.operandCount && read; ++i) {
        const VelOperand operand = command.operands[i];
        if (operand.kind == VelOperandKind::Byte) {
            pos = PassByte(at, pos);
            continue;
        }
        if (operand.kind == VelOperandKind::Number) {
            uint32_t n;
            if (!Number(at, &pos, &n)) {
                read = false;
                break;
            }
            numbers[numberCount++] = n;
            switch (operand.role) {
                case VelRole::Variable:
                    CheckFlag(at, n);
                    break;
                case VelRole::Slot:
                    if (n > kLastSlot)
                        Report(at, true,
                               "character slot " + std::to_string(n) + " is outside 0.." +
                                   std::to_string(kLastSlot));
                    break;
                case VelRole::Scene:
                    Jump(at, n, flow);
                    break;
                case VelRole::BlockCount:
                    blockCount = n;
                    break;
                default:
                    break;
            }
            continue;
        }
        size_t open = 0, length = 0;
        if (!Quoted(at, &pos, depth, &open, &length)) {
            read = false;
            break;
        }
        switch (operand.role) {
            case VelRole::Picture:
                CheckPicture(at, open, length);
                break;
            case VelRole::Sound:
                CheckSound(at, open, length);
                break;
            case VelRole::Text:
                AddLine(at, flow);
                if (flow->choicesMin > 0) flow->textAfterChoices = at;
                break;
            default:
                break;
        }
    }
    if (command.letter == 'K') AddLine(at, flow);  // the report is a line of the page
    if (read && (command.letter == '=' || command.letter == '+' || command.letter == '-'))
        Written(at, command.letter, numbers[0], numbers[1]);
    if (read && command.blocks == VelBlocks::Counted)
        m_switches.push_back({at, numbers[0], blockCount});
    if (command.asksPlayer) flow->sinceLabel = false;

    switch (read ? command.blocks : VelBlocks::None) {
        case VelBlocks::None:
            break;
        case VelBlocks::Entry:
            pos = EntryBlock(at, pos, depth, flow);
            break;
        case VelBlocks::Choice:
            pos = Choice(at, pos, depth, flow);
            break;
        case VelBlocks::Two:
            pos = Condition(at, pos, depth, flow);
            break;
        case VelBlocks::Counted:
            pos = Switch(at, pos, blockCount, depth, flow);
            break;
    }

    switch (command.end) {
        case VelEnd::Jumps:
        case VelEnd::Ends:
            DropChoices(at, flow);
            if (flow->live) flow->stoppedAt = at;
            flow->live = false;
            break;
        case VelEnd::Waits:
            flow->sinceLabel = false;
            DropChoices(at, flow);
            if (flow->live) CheckLeak(at, "after this wait");
            flow->lines = 0;
            break;
        default:
            break;
    }
    return pos;
}

// A jump's target, remembered for the checks of the labels; a jump to the scene it stands in
// with nothing waited for since the label is a circle.
void CLinter::Jump(size_t at, uint32_t scene, const Flow* flow) {
    m_jumps.emplace_back(at, scene);
    if (!flow->live || !flow->sinceLabel) return;
    const bool own = scene == flow->scene ||
                     std::find(flow->alsoScenes.begin(), flow->alsoScenes.end(), scene) !=
                         flow->alsoScenes.end();
    if (!own || flow->inEntry) {
        if (flow->scene != scene) m_unwaitedJumps.push_back({flow->scene, scene, at});
        for (uint32_t from : flow->alsoScenes)
            if (from != scene) m_unwaitedJumps.push_back({from, scene, at});
        return;
    }
    if (!flow->inEntry)
        Report(at, true,
               "jump to scene " + std::to_string(scene) +
                   ", the scene it stands in, with no wait since its label: scenes jump in a "
                   "circle without ever waiting, and the game stops here");
}

std::vector<LintFinding> CLinter::Run() {
    CheckStartPictures();
    CollectLabels();
    FindEntries();
    Flow top;
    top.sinceLabel = true;  // a new game runs scene 0 from the beginning of the text
    Sequence(0, 0, BlockKind::Bare, &top);
    CheckEntries();
    CheckLabels();
    CheckJumps();
    CheckCircles();
    CheckSwitches();
    std::stable_sort(m_findings.begin(), m_findings.end(),
                     [](const LintFinding& a, const LintFinding& b) {
                         // The whole script's findings (kLintNoPos) first.
                         return (a.pos + 1) < (b.pos + 1);
                     });
    return std::move(m_findings);
}

}  // namespace

std::vector<LintFinding> LintScript(std::string_view text, const CPictureTable& pictures,
                                    const std::string& soundDir) {
    return CLinter(text, pictures, soundDir).Run();
}

bool LooksInverted(std::string_view bytes) {
    size_t plain = 0, inverted = 0, high = 0;
    for (char ch : bytes) {
        const uint8_t c = uint8_t(ch);
        plain += c == '\n' || c == '"';
        inverted += c == uint8_t(~'\n') || c == uint8_t(~'"');
        high += c >= 0x80;
    }
    if (plain != inverted) return inverted > plain;
    return high * 2 > bytes.size();
}

void LintLineColumn(std::string_view text, size_t pos, int* line, int* column) {
    LintLineIndex(text.substr(0, std::min(pos, text.size()))).LineColumn(pos, line, column);
}

LintLineIndex::LintLineIndex(std::string_view text) : m_size(text.size()) {
    m_lineStarts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') m_lineStarts.push_back(i + 1);
}

void LintLineIndex::LineColumn(size_t pos, int* line, int* column) const {
    pos = std::min(pos, m_size);
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    size_t index = size_t(it - m_lineStarts.begin()) - 1;
    *line = int(index) + 1;
    *column = int(pos - m_lineStarts[index]) + 1;
}
