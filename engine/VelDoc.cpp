// The game state record, the new game and the document's commands.
#include "engine/VelDoc.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/Sjis.h"
#include "sound/SoundBank.h"

CVelDoc::CVelDoc(CVelApp& app) : m_app(app) {
    std::memset(m_screen, 0, sizeof m_screen);
    std::memset(m_flags, 0, sizeof m_flags);
    std::memset(m_quoteBuf, 0, sizeof m_quoteBuf);
    std::memset(m_scriptBuffer, 0, sizeof m_scriptBuffer);
    std::memset(m_saveImage, 0, sizeof m_saveImage);
    for (VelPos& t : m_choiceTargets)
        t = kNoPos;
    m_scriptName = "IPTXT.DAT";
}

namespace {
// Back to a picture as constructed, holding nothing but the block of its last picture, which the
// next game's picture of that size takes over.
void ResetDib(CDib& dib) {
    dib.Unload();
    std::vector<uint32_t>().swap(dib.m_runRow);
    std::vector<CDib::CRun>().swap(dib.m_runs);
    dib.m_pBeforeChange = nullptr;
    dib.m_pBeforeChangeContext = nullptr;
}
void ResetString(std::string& s) {
    std::string().swap(s);
}
}  // namespace

void CVelDoc::Reset() {
    m_loopVoice = 0xFFFF;
    m_clipVoice = 0xFFFF;
    m_loadedDuringRun = 0;
    m_newPagePending = 0;
    m_clipStartPending = 0;
    ResetString(m_clipPath);
    m_awaitingChoice = 0;
    m_textWindowShown = 1;
    m_lineCount = 0;
    m_gameStarted = 0;
    for (int& fade : m_spriteFade)
        fade = 5;
    m_choiceMode = 0;
    m_choiceIndex = -1;
    // Cleared only when something was written to it since it last was: the block is large, and a
    // game that drew nothing left it as it was.
    if (m_screenGeneration != m_screenClearedAt) std::memset(m_screen, 0, sizeof m_screen);
    ++m_screenGeneration;  // a change like any other, not back to 0
    m_screenClearedAt = m_screenGeneration;
    ResetDib(m_backDib);
    ResetDib(m_bgDib);
    m_startPicturesKept =
        m_chibiDib.m_bLoaded && m_textWindowDib.m_bLoaded && m_choiceWindowDib.m_bLoaded;
    if (!m_startPicturesKept) {
        ResetDib(m_chibiDib);
        ResetDib(m_textWindowDib);
        ResetDib(m_choiceWindowDib);
    }
    m_bgLoaded = 0;
    m_bgTransition = 4;
    for (CDib& dib : m_spriteDibs)
        ResetDib(dib);
    for (VelPoint& p : m_spritePos)
        p = VelPoint{};
    for (std::string& line : m_textLines)
        ResetString(line);
    m_scriptStart = 0;
    std::memset(m_flags, 0, sizeof m_flags);
    std::memset(m_quoteBuf, 0, sizeof m_quoteBuf);
    std::memset(m_saveImage, 0, sizeof m_saveImage);
    m_curScene = 0;
    m_nextScene = 0;
    m_sceneBody = kNoPos;
    m_resumeAt = kNoPos;
    m_waitTicks = 0;
    m_choiceCount = 0;
    for (std::string& text : m_choiceTexts)
        ResetString(text);
    for (VelPos& t : m_choiceTargets)
        t = kNoPos;
    m_windowsHidden = 0;
    m_scriptName = "IPTXT.DAT";
    m_scriptError = VelError{};
    m_scriptBroken = 0;
    m_jumpFrom = kNoPos;
    m_depth = 0;
    m_sceneChanges = 0;
    m_waitedInRun = false;
    decltype(m_runScenes)().swap(m_runScenes);
    decltype(m_runEntries)().swap(m_runEntries);
    m_lineStarts.clear();
    m_runDepth = 0;
    m_reportsInRun = 0;
    m_reportsLeftOut = 0;
    m_staleTempsSeen = 0;
    m_tickFrameKey = 0;
    m_tickFrameKeyValid = false;
    m_wholeRepaints = 0;
    // The reader's comforts.
    decltype(m_backlog)().swap(m_backlog);
    m_backlogOpen = 0;
    m_backlogScroll = 0;
    m_backlogPageOpen = false;
    m_autoMode = 0;
    m_autoTicks = 0;
    m_skipRead = 0;
    m_seenPages.Close();
    m_seenReported = false;
    ResetString(m_presentedKey);
    ResetString(m_shownPage);
    ResetString(m_pageBeforeCtrl);
    m_spokenChoice = -1;
}

void CVelDoc::Invalidate(IVelWnd* wnd) {
    ++m_wholeRepaints;
    if (wnd) wnd->Invalidate();
}

VelPos CVelDoc::EnterScene(VelPos sceneBody) {
    VelPos entry = SkipPast(sceneBody, 'I');
    return entry == kNoPos ? kNoPos : Execute(entry);
}

bool CVelDoc::OnNewDocument() {
    if (m_gameStarted) return false;
    m_gameStarted = 1;

    if (!LoadStartPictures()) return false;

    if (!UseScript("IPTXT.DAT", true)) return false;
    std::memset(m_flags, 0, sizeof m_flags);
    m_flags[VelVar::kSaveAllowed] = 2;
    // A save file that cannot be read was told of; the game starts without it.
    (void)ReadSaveFile();
    std::memcpy(m_flags + VelVar::kMarksFirst, CSaveImage(m_saveImage).Marks(), VelVar::kMarkCount);
    // A new game after a slot load: the title's first line does not go onto the loaded game's
    // page. (At start-up the page is empty, and this changes nothing.)
    if (m_lineCount > 0) m_newPagePending = 1;
    if (!m_backlog.empty()) AddBacklogEntry(BacklogEntry::Kind::Separator, std::string());
    if (EnterFirstScene() && m_resumeAt == kNoPos) RunUntilWait();
    return true;
}

// Chooses the picture folder and loads the three interface pictures; false when one is missing
// (the player has been told, and the program ends).
bool CVelDoc::LoadStartPictures() {
    // The pictures come from the game's own data folder, else from the disc's.
    std::string local = FindNoCase(m_app.m_dataDir, "gra.mbm");
    // (An archive here that is no regular file is refused when it is read, naming it.)
    VelResult<int> probe = OpenGameFile(local);
    if (probe) ::close(probe.value());
    if (!probe && probe.error().reason != kNotRegularFile) {
        m_app.m_dataDir = FindNoCase(m_app.m_cdRoot, "data") + "/";
    }

    // A host that reset the document after a game keeps the pictures that game loaded.
    if (m_startPicturesKept) {
        m_startPicturesKept = false;
        return true;
    }
    struct StartPicture {
        CDib* dib;
        const char* name;
        DibShape shape;
    };
    const StartPicture pictures[] = {
        {&m_chibiDib, g_startPictures[0], DibShape::Chibi},
        {&m_textWindowDib, g_startPictures[1], DibShape::Keyed},
        {&m_choiceWindowDib, g_startPictures[2], DibShape::Keyed},
    };
    for (const StartPicture& p : pictures) {
        if (!m_app.m_pPictureTable) {
            m_app.MessageBox(Sjis("error  ::   ") + Sjis(p.name) + Sjis(" is not exist!!!"));
            m_app.EndProgram(1);
            return false;
        }
        if (!LoadPicture(*p.dib, Sjis(p.name), p.shape)) return false;
    }

    return true;
}

// Reads the script file `name` of the game folder and makes it the running text.
bool CVelDoc::UseScript(const char* name, bool inverted) {
    const VelResult<void> loaded = LoadScriptFile(FindNoCase(m_app.m_exeDir, name), inverted);
    if (!loaded) {
        m_scriptError = loaded.error();
        return false;
    }
    m_scriptName = name;
    m_scriptBroken = 0;
    OpenSeenPages();
    RunReports reports(*this);
    WarnWideLabels();
    return true;
}

// Enters scene 0 at the beginning of the text: its entry block runs. Returns false when a load
// from that block has already started the loaded game.
bool CVelDoc::EnterFirstScene() {
    m_scriptStart = 0;
    m_sceneBody = 0;
    m_curScene = 0;
    m_nextScene = 0;
    DropPendingStop();
    EnterScene(m_scriptStart);
    return !TakeLoadMark();
}

// A wait or a choice list that a run stopped at belongs to the game or the text it stopped in (a
// game started again after a slot load, a text reloaded): the new start begins at its own first
// scene, not at a position somewhere inside it.
void CVelDoc::DropPendingStop() {
    m_resumeAt = kNoPos;
    m_waitTicks = 0;
    m_awaitingChoice = 0;
    m_choiceCount = 0;
}

void CVelDoc::OnSoundLoop() {
    if (m_app.m_loopSoundOn) {
        m_app.m_loopSoundOn = 0;
        if (!m_app.m_noSound && m_app.m_pSoundBank && m_loopVoice != 0xFFFF)
            m_app.m_pSoundBank->Stop(m_loopVoice);
    } else {
        m_app.m_loopSoundOn = 1;
        if (!m_app.m_noSound) PlayVoice(m_loopVoice, 1);
    }
}

void CVelDoc::OnSoundOnce() {
    m_app.m_clipSoundOn = m_app.m_clipSoundOn ? 0 : 1;
}

bool CVelDoc::OnCommand(int id) {
    // A command that starts or saves a game is the story going on: the backlog closes first.
    if (id == ID_FILE_NEW || id == ID_FILE_RELOAD_TEXT || id == ID_GAME_LOAD || id == ID_GAME_SAVE)
        SetBacklogOpen(false);
    switch (id) {
        case ID_FILE_NEW:
            // Refused while the game runs; after a slot load the game starts again.
            OnNewDocument();
            return true;
        case ID_FILE_RELOAD_TEXT:
            ReloadPlainScript();
            return true;
        case ID_GAME_LOAD:
            OnGameLoad();
            return true;
        case ID_GAME_SAVE:
            if (CommandState(id).enabled) OnGameSave();
            return true;
        case ID_SOUND_LOOP:
            OnSoundLoop();
            return true;
        case ID_SOUND_ONCE:
            OnSoundOnce();
            return true;
        case ID_VIEW_BACKLOG:
            SetBacklogOpen(!m_backlogOpen);
            return true;
        case ID_GAME_AUTO:
            SetAutoMode(!m_autoMode);
            return true;
        case ID_GAME_SKIP_READ:
            SetSkipRead(!m_skipRead);
            return true;
        default:
            return false;
    }
}

CCmdState CVelDoc::CommandState(int id) const {
    CCmdState s;
    switch (id) {
        case ID_GAME_SAVE:
            s.enabled = m_flags[VelVar::kSaveAllowed] != 0;
            break;
        case ID_SOUND_LOOP:
            s.checked = m_app.m_loopSoundOn == 1;
            break;
        case ID_SOUND_ONCE:
            s.checked = m_app.m_clipSoundOn == 1;
            break;
        case ID_VIEW_BACKLOG:
            s.checked = m_backlogOpen != 0;
            break;
        case ID_GAME_AUTO:
            s.checked = m_autoMode != 0;
            break;
        case ID_GAME_SKIP_READ:
            s.checked = m_skipRead != 0;
            break;
        default:
            break;
    }
    return s;
}
