// The document: the whole state of a running game, the script file, the interpreter and its
// commands, what the clock and the player's input do to the game, and the save file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/GameLayout.h"
#include "engine/Result.h"
#include "engine/ScriptScan.h"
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

    // ---- the script file ----
    // Reads `path` into m_scriptBuffer (inverting every byte when `inverted`). When the file cannot
    // be opened or read it reports "入力ファイルが開けません: <reason>" and gives the reason to
    // tell the player; the buffer is then untouched.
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
    // <reason>") and gives that reason back; the image in memory stays as it was.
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
    // Code that writes m_scriptBuffer itself, rather than through LoadScriptFile, calls this after.
    void ScriptTextChanged() { m_lineStarts.clear(); }

    // Reports one line about the running story, unless this run has told so much already that more
    // would only flood standard error: after kReportsPerRun lines, one line at the end of the run
    // says how many more were left out.
    void ReportInRun(const VelReport& report);
    static constexpr int kReportsPerRun = 200;

    // The script text, for the scanners.
    ScriptBytes Script() const { return {m_scriptBuffer, kScriptSize}; }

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
    VelResult<void> WriteSaveImage();  // WriteSaveFile without the report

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

    std::string m_shownPage;       // the page of the last frame presented (UTF-8)
    std::string m_pageBeforeCtrl;  // the last one presented while Ctrl was up
    int m_spokenChoice = -1;       // the choice last read aloud
    CVelApp& m_app;
    int m_depth = 0;             // nesting of Execute through condition and switch blocks
    int m_sceneChanges = 0;      // scene changes in one run without a wait
    bool m_waitedInRun = false;  // a dialog has waited for the player during this run
    std::unordered_map<int, VelPos> m_runScenes;  // scenes found since the run began
    std::unordered_set<uint64_t> m_runEntries;    // scene and variables at each jump of the run
};
