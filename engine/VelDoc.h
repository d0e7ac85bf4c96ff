// The document: the whole state of a running game, the script file, the interpreter and its
// commands, what the clock and the player's input do to the game, and the save file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/GameLayout.h"
#include "engine/Result.h"
#include "engine/ScriptScan.h"
#include "engine/SeenPages.h"
#include "engine/VelApp.h"
#include "gfx/Dib.h"

struct VelCommand;

// A script position: a byte offset into m_scriptBuffer, or none.
using VelPos = size_t;
constexpr VelPos kNoPos = kScanEnd;

constexpr size_t kScriptSize = 524288;
constexpr size_t kSaveSize = kSaveFileSize;
constexpr int kMaxLines = 32;
constexpr int kMaxChoices = 16;
constexpr int kFlagCount = 1024;
constexpr size_t kQuoteSize = 4096;
constexpr size_t kNameSize = 128;

// Command ids of the document.
enum : int {
    ID_FILE_RELOAD_TEXT = 32771,
    ID_GAME_LOAD = 32772,
    ID_GAME_SAVE = 32773,
    ID_VIEW_NORMALSIZE = 32774,
    ID_VIEW_FULLSCREEN = 32775,
    ID_SOUND_LOOP = 32776,
    ID_SOUND_ONCE = 32777,
    // The reader's comforts: the backlog, auto mode and the skip of read text.
    ID_VIEW_BACKLOG = 32790,
    ID_GAME_AUTO = 32791,
    ID_GAME_SKIP_READ = 32792,
    ID_FILE_NEW = 57600,
    ID_APP_EXIT = 57665,
};

// Dialog templates.
enum : int {
    IDD_ABOUTBOX = 100,
    IDD_DATA_LOAD = 130,
    IDD_SAVE_DATA = 131,
    IDD_LOAD_YESNO = 132,
    IDD_SAVE_YESNO = 133,
    IDD_APP_YESNO = 134,
};

struct VelPoint {
    int x = 0;
    int y = 0;
};

// Enabled and checked state of a command, as a menu shows it.
struct CCmdState {
    bool enabled = true;
    bool checked = false;
};

// For tests: called when a save has written its new image beside the save file and is about to
// rename it over the old one; returning false stops the save there, as a crash would.
extern bool (*g_beforeSaveRename)(const std::string& tempPath);

class CVelDoc {
  public:
    explicit CVelDoc(CVelApp& app);
    CVelDoc(const CVelDoc&) = delete;
    CVelDoc& operator=(const CVelDoc&) = delete;

    // For a host that plays one game after another in one process (the fuzz targets): every
    // member below takes the value the constructor gives it again, except that the script buffer
    // keeps its bytes (the next script read replaces them, clearing only what the last one
    // filled) and that the three interface pictures stay loaded, so that the next new game does
    // not read them from the archive again. A member added to the record is put back here too.
    void Reset();

    // ---- the game state record ----
    uint16_t m_loopVoice = 0xFFFF;
    uint16_t m_clipVoice = 0xFFFF;
    int m_loadedDuringRun = 0;
    int m_newPagePending = 0;
    int m_clipStartPending = 0;
    std::string m_clipPath;  // file-system path
    int m_awaitingChoice = 0;
    int m_textWindowShown = 1;
    int m_lineCount = 0;
    int m_gameStarted = 0;
    int m_spriteFade[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    int m_choiceMode = 0;
    int m_choiceIndex = -1;
    uint8_t m_screen[kScreenBytes];
    // Counts the changes to m_screen: code that writes it adds one.
    uint32_t m_screenGeneration = 0;
    CDib m_backDib;
    CDib m_bgDib;
    CDib m_chibiDib;
    CDib m_textWindowDib;
    CDib m_choiceWindowDib;
    int m_bgLoaded = 0;
    int m_bgTransition = 4;
    CDib m_spriteDibs[8];
    VelPoint m_spritePos[8];
    std::string m_textLines[kMaxLines];  // Shift-JIS
    VelPos m_scriptStart = 0;
    uint8_t m_flags[kFlagCount];
    char m_quoteBuf[kQuoteSize];
    // Written by LoadScriptFile, which keeps track of where its filler begins; code that writes
    // it directly calls ScriptTextChanged() afterwards.
    uint8_t m_scriptBuffer[kScriptSize];
    uint8_t m_saveImage[kSaveSize];
    int m_curScene = 0;
    int m_nextScene = 0;
    VelPos m_sceneBody = kNoPos;
    VelPos m_resumeAt = kNoPos;
    int m_waitTicks = 0;
    int m_choiceCount = 0;
    std::string m_choiceTexts[kMaxChoices];  // Shift-JIS
    VelPos m_choiceTargets[kMaxChoices];

    // ---- the new game and the run loops ----
    bool OnNewDocument();
    VelPos Execute(VelPos pos);
    void RunUntilWait();
    void Resume();

    // ---- the clock and the player's input ----
    // The view hands these over as they come and maps pixels to choices: a choice is the index of
    // the one under the pointer, or kNoChoice (so is any index outside the list). What they do to
    // the game is decided here, and the repaints that needs go to the window references; only the
    // choice boxes, whose places are the view's, are repainted by the view after Hover.
    static constexpr int kNoChoice = -1;
    // One step of the 100 ms clock, in a client area of w x h (where the small character is):
    // the background's reveal goes on, else the characters' fade-ins, else a timed wait counts
    // down; a wait that runs out lets the story go on, though not while a dialog is up.
    void Tick(int clientWidth, int clientHeight);
    // The left button released over `choice`. Dropped during the reveal, a fade-in or a dialog;
    // ends a click wait (stopping the one-shot sound) unless the windows are hidden, else picks
    // the choice when the choices are offered.
    void Click(int choice);
    // The pointer moved over `choice`; returns whether the highlighted choice changed (the view
    // then repaints the choice boxes).
    bool Hover(int choice);
    // The right button hides the text and choice windows, or shows them again.
    void RightButton();
    // Ctrl held makes every wait one tick long; a fresh press (not the key's auto-repeat) also
    // lets the story go on at the next tick, unless the choices are up.
    void CtrlDown(bool fresh);
    void CtrlUp();
    // A frame that draws the text lines has been presented: the deferred one-shot sound starts
    // now, once.
    void TextShown();
    // Set while the right button has hidden the windows.
    int m_windowsHidden = 0;

    // ---- the reader's comforts ----
    // Keys beyond the game's own, as the view maps them: Advance is Return, Enter and Space; Hide
    // is Delete and H; Auto is A; SkipRead is Tab and S.
    enum class Key { Advance, Up, Down, PageUp, PageDown, Escape, Hide, Auto, SkipRead };
    // At a click wait Advance is a click; while the choices are offered Up and Down move the
    // highlight and Advance picks the highlighted choice. While the backlog is open the keys
    // scroll or close it and reach nothing else. A key held down (`repeat`) steps through the
    // backlog or the choices, but turns nothing on and off and does not race through the story.
    void KeyDown(Key key, bool repeat = false);
    // The mouse wheel, `notches` up (above 0) or down: up opens the backlog and scrolls it back,
    // down scrolls it forward and closes it past the newest page.
    void Wheel(int notches);

    // The backlog: the pages shown in this run, a choice picked as a line of its own, and a
    // separator where a load or a new game began. While it is open the story holds.
    struct BacklogEntry {
        enum class Kind { Page, Choice, Separator };
        Kind kind = Kind::Page;
        std::vector<std::string> lines;  // Shift-JIS
    };
    static constexpr int kBacklogPages = 200;   // pages kept, the oldest go first
    static constexpr int kBacklogPageStep = 5;  // entries PageUp and PageDown scroll by
    std::deque<BacklogEntry> m_backlog;
    int m_backlogOpen = 0;
    int m_backlogScroll = 0;  // entries back from the newest, which is at the bottom
    void SetBacklogOpen(bool open);
    int BacklogPages() const;

    // Auto mode: a click wait ends by itself after AutoDelay() ticks counted as a timed wait is.
    int m_autoMode = 0;
    int m_autoTicks = 0;  // counted at the click wait in progress
    int AutoDelay() const;
    void SetAutoMode(bool on);

    // Skip of read text: waits at pages seen before end at once, many a tick, until the first
    // page not seen, a choice or a dialog, where it turns itself off.
    static constexpr int kSkipPagesPerTick = 10;
    int m_skipRead = 0;
    void SetSkipRead(bool on);
    // The pages seen, in this run and before, for this script.
    CSeenPages m_seenPages;

    // ---- the script file ----
    // Reads `path` into m_scriptBuffer (inverting every byte when `inverted`); the rest of the
    // buffer holds 0xFF after an inverted file and 0x00 after a plain one. When the file cannot
    // be opened or read it reports "入力ファイルが開けません: <reason>" and gives the reason to
    // tell the player; the buffer is then untouched. Only the bytes the last read filled are
    // cleared (all of them when the filler byte changes), and the scans and the dispatcher pass
    // over the filler at once.
    VelResult<void> LoadScriptFile(const std::string& path, bool inverted);
    void ReloadPlainScript();  // command 32771

    // Lexical rules. Each returns the position after what it consumed, or kNoPos when the scan
    // reached the end of the buffer (the script is then reported malformed and the story stops).
    VelPos ReadNumber(VelPos pos, uint32_t* value);
    VelPos ReadQuoted(VelPos pos, char* dest, size_t destSize, size_t* length = nullptr);
    VelPos SkipPast(VelPos pos, uint8_t byte);
    VelPos SkipBlockRest(VelPos pos);
    VelPos SkipBlock(VelPos pos);
    VelPos FindScene(int scene);

    // ---- the save file ----
    // Each reports what kept the file from being read or written ("セーブファイルが開けません:
    // <reason>") and gives that reason back; the image in memory stays as it was. SaveSlot and
    // RecordPersistentFlags change the file as it is when they write it, so that what another
    // running copy saved meanwhile stays, and the image becomes what they wrote.
    VelResult<void> ReadSaveFile();
    VelResult<void> WriteSaveFile();
    VelResult<void> SaveSlot(int slot);
    void LoadSlot(int slot);
    VelResult<void> RecordPersistentFlags();
    void OnGameSave();  // command 32773
    void OnGameLoad();  // command 32772
    std::string SavePath() const;

    // ---- the sound switches ----
    void OnSoundLoop();  // command 32776
    void OnSoundOnce();  // command 32777
    // Gives the looping and the one-shot sound their volumes (engine/VelApp.h): after a change of
    // the volumes, and whenever the host says whether one of its windows is active.
    void ApplyVolumes();
    void SetActive(bool active);

    // The document's commands, as a menu or the replay tool issues them. Returns false for an id
    // that the document does not handle.
    bool OnCommand(int id);
    CCmdState CommandState(int id) const;

    // ---- beyond the record ----
    // Name of the script file in use, for diagnostics ("IPTXT.DAT" or "IP_TEXT.TXT").
    std::string m_scriptName;
    // Why the last script file could not be used, for the player.
    VelError m_scriptError;
    // Set when the script was found malformed; the story then stands still as at its end.
    int m_scriptBroken = 0;
    // Position of the last jump command, for diagnostics about its target.
    VelPos m_jumpFrom = kNoPos;

    // The line and column (from 1) of a byte offset in the script text, from a table of line
    // starts made once for each text (so that a script warning costs the same wherever it stands).
    void LineColumn(VelPos pos, int* line, int* column) const;
    // Code that writes m_scriptBuffer itself, rather than through LoadScriptFile, calls this
    // after: anything in the buffer may have changed.
    void ScriptTextChanged() {
        m_scriptFilled = kScriptSize;
        m_lineStarts.clear();
    }

    // Reports one line about the running story, unless this run has told so much already that more
    // would only flood standard error: after kReportsPerRun lines, one line at the end of the run
    // says how many more were left out.
    void ReportInRun(const VelReport& report);
    static constexpr int kReportsPerRun = 200;

    // The script text, for the scanners.
    ScriptBytes Script() const { return {m_scriptBuffer, kScriptSize}; }
    // The part of it before the filler that the last script read left: a scan for bytes other
    // than the filler finds in it what it would find in the whole buffer, and gives up sooner.
    ScriptBytes FilledScript() const { return {m_scriptBuffer, m_scriptFilled}; }

    // ---- reading comforts (VelDocComforts.cpp) ----
    // After a slot has been saved: keeps its picture, time and first line beside the save file.
    void KeepSlotRecord(int slot);
    // The records of the slots as the save image in memory holds them, into m_slotRecords.
    void RefreshSlotRecords();
    // The page's lines, or the choices while they are offered, one a line, in UTF-8.
    std::string PageText() const;
    // Puts the page on the clipboard (while Ctrl is held: the page shown when it went down, since
    // Ctrl has already moved the story on). False when there is no text or no clipboard.
    bool CopyPage();
    // A frame has been presented, with the text lines and with the choices as told: a page that
    // is new goes to the clipboard and the voice as the settings ask, a choice newly highlighted
    // to the voice.
    void FramePresented(bool textLines, bool choices);

    CVelApp& App() { return m_app; }
    const CVelApp& App() const { return m_app; }

  private:
    // WriteSaveFile without the report. With `change`, what is written is the file as it is now
    // with `change` made to it, and it becomes m_saveImage; without, m_saveImage as it is.
    VelResult<void> WriteSaveImage(const std::function<void(uint8_t*)>& change);

    // Line starts of the script text (empty: not yet made for this text).
    mutable std::vector<uint32_t> m_lineStarts;
    // The reports of the outermost run under way, and those it left out.
    int m_runDepth = 0;
    int m_reportsInRun = 0;
    int m_reportsLeftOut = 0;
    // Marks a run of the story (or the reading of a text) for ReportInRun's count; runs inside a
    // run (a slot load from a command, say) count with the outer one.
    class RunReports {
      public:
        explicit RunReports(CVelDoc& doc);
        ~RunReports();
        RunReports(const RunReports&) = delete;
        RunReports& operator=(const RunReports&) = delete;

      private:
        CVelDoc& m_doc;
    };
    // The operands of one command, read by the dispatcher according to the command's shape.
    struct CommandArgs {
        VelPos at = 0;          // the command letter
        VelPos next = 0;        // the byte after the operands
        uint32_t n[3] = {};     // numbers, in order
        size_t textLength = 0;  // length of the quoted text (in m_quoteBuf) before any cut
        uint8_t byte = 0;       // the byte passed over by "E", "R", "U" and "L"
    };
    struct CommandRow;
    static const CommandRow kCommands[];
    static constexpr bool HandlersFollowTheGrammar();

    VelPos Malformed(VelPos pos, const std::string& what);
    void Diagnose(VelPos pos, const std::string& what);
    void Invalidate(IVelWnd* wnd);
    bool DialogOpen() const;
    int OfferedChoice(int choice) const;
    bool Running() const { return !m_scriptBroken && !m_app.m_ending; }
    uint8_t Flag(uint32_t index, VelPos at);
    void SetFlag(uint32_t index, uint32_t value, VelPos at);
    VelPos EnterScene(VelPos sceneBody);
    VelPos SceneStart(int scene);
    VelPos SceneChange();
    bool CountSceneChange();
    void BeginRun();
    void PlayerWaitedInRun();
    bool TakeLoadMark();
    void SameSceneJump();
    void DropPendingStop();
    bool UseScript(const char* name, bool inverted);
    bool LoadStartPictures();
    bool EnterFirstScene();
    void AddLine(const char* text, VelPos at);
    void WarnWideLabels();
    template <typename F>
    VelPos WalkLabels(F&& atLabel);
    void Trace(VelPos at, const VelCommand& command, const CommandArgs& args) const;
    bool CheckSlotNumber(uint32_t slot, VelPos at, const char* command);
    bool SoundName(const char* name, size_t length, VelPos at, std::string* path);
    bool PictureName(const char* name, size_t length, VelPos at, std::string* out);
    void StopAndRelease(uint16_t* voice);
    // Loads picture `name` (Shift-JIS) from the archive into `dib`. A picture that cannot be had
    // is told on standard error and in the message boxes, and the game ends: returns false.
    bool LoadPicture(CDib& dib, const std::string& name, DibShape shape);
    // The sound bank's load and play; what goes wrong is told on standard error and the game goes
    // on silently. LoadVoice gives kNoSoundSlot for a sound that cannot be had.
    uint16_t LoadVoice(const std::string& path);
    void PlayVoice(uint16_t voice, int loop);
    int RunChooser(int chooser, int confirmation);

    // Command handlers: each takes the operands the dispatcher read and returns where the run goes
    // on, or kNoPos to stop it.
    VelPos CmdIncrement(const CommandArgs& a);
    VelPos CmdDecrement(const CommandArgs& a);
    VelPos CmdAssign(const CommandArgs& a);
    VelPos CmdLess(const CommandArgs& a);
    VelPos CmdGreater(const CommandArgs& a);
    VelPos CmdSwitch(const CommandArgs& a);
    VelPos CmdEntryBlock(const CommandArgs& a);
    VelPos CmdJump(const CommandArgs& a);
    VelPos CmdWait(const CommandArgs& a);
    VelPos CmdProgress(const CommandArgs& a);
    VelPos CmdKeepMarks(const CommandArgs& a);
    VelPos CmdEnd(const CommandArgs& a);
    VelPos CmdBlockEnd(const CommandArgs& a);
    VelPos CmdText(const CommandArgs& a);
    VelPos CmdChoice(const CommandArgs& a);
    VelPos CmdTextWindow(const CommandArgs& a);
    VelPos CmdBackground(const CommandArgs& a);
    VelPos CmdBackgroundWhole(const CommandArgs& a);
    VelPos CmdCharacter(const CommandArgs& a);
    VelPos CmdShowCharacter(const CommandArgs& a);
    VelPos CmdLoopSound(const CommandArgs& a);
    VelPos CmdStopLoop(const CommandArgs& a);
    VelPos CmdClipDeferred(const CommandArgs& a);
    VelPos CmdClipNow(const CommandArgs& a);
    VelPos CmdSave(const CommandArgs& a);
    VelPos CmdLoad(const CommandArgs& a);

    VelPos Condition(const CommandArgs& a, bool holds);
    VelPos Background(const CommandArgs& a, int transition);
    VelPos Clip(const CommandArgs& a, bool now);

    // The reader's comforts.
    bool StoryHeld() const { return m_backlogOpen != 0; }
    void EndClickWait();
    bool SkipReadTick();
    bool AutoTick();
    void RecordSeen(VelPos resumeAt);
    void OpenSeenPages();
    void AddBacklogLine(const std::string& line, bool newPage);
    void AddBacklogEntry(BacklogEntry::Kind kind, std::string line);
    bool MoveHighlight(int delta);
    void ScrollBacklog(int entries);
    bool m_seenReported = false;     // a record that could not be read or written was told of
    bool m_backlogPageOpen = false;  // the newest backlog page takes the lines being added

    std::string m_presentedKey;  // PageKey() and PageText() of the last frame presented
    std::string m_presentedPage;
    std::string PageKey() const;
    std::string m_shownPage;       // the page of the last frame presented (UTF-8)
    std::string m_pageBeforeCtrl;  // the last one presented while Ctrl was up
    int m_spokenChoice = -1;       // the choice last read aloud
    CVelApp& m_app;
    int m_depth = 0;             // nesting of Execute through condition and switch blocks
    int m_sceneChanges = 0;      // scene changes in one run without a wait
    bool m_waitedInRun = false;  // a dialog has waited for the player during this run
    std::unordered_map<int, VelPos> m_runScenes;  // scenes found since the run began
    std::unordered_set<uint64_t> m_runEntries;    // scene and variables at each jump of the run
    // m_scriptBuffer from m_scriptFilled on holds m_scriptFiller alone.
    size_t m_scriptFilled = kScriptSize;
    uint8_t m_scriptFiller = 0;
    // Set by Reset when the interface pictures are loaded: the next new game uses them as they are.
    bool m_startPicturesKept = false;
    // m_screen is all zero while m_screenGeneration has not moved on from this.
    uint32_t m_screenClearedAt = 0;
    // When a save last looked for the temporary files that saves cut short leave.
    time_t m_staleTempsSeen = 0;
    // The tick repaints the small character's rectangle only when what it shows may have changed
    // since the last tick: FrameInputs and ShownChibiCell as they were then.
    uint64_t m_tickFrameKey = 0;
    bool m_tickFrameKeyValid = false;
    void TickSteps();
    unsigned m_wholeRepaints = 0;  // requests to repaint the whole view, counted
};
