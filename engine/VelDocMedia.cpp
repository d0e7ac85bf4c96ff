// The picture and sound commands.
#include <cstring>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "sound/SoundBank.h"

bool CVelDoc::CheckSlotNumber(uint32_t slot, VelPos at, const char* command) {
    if (slot < kSlotCount) return true;
    Diagnose(at, std::string("\"") + command + "\" with character slot " + std::to_string(slot) +
                     ", outside 0.." + std::to_string(kSlotCount - 1) + "; refused");
    return false;
}

// The picture name of a command; false when the name is too long to be one. An empty name is a
// name, of a picture that the table does not hold.
bool CVelDoc::PictureName(const char* name, size_t length, VelPos at, std::string* out) {
    if (length >= kNameSize) {
        Diagnose(at, "picture name of " + std::to_string(length) + " bytes (at most " +
                         std::to_string(kNameSize - 1) + "); refused");
        return false;
    }
    out->assign(name, length);
    return true;
}

// The file a sound command names, inside the sound folder. A name from the script is a plain file
// name; one that would lead out of the folder is refused.
bool CVelDoc::SoundName(const char* name, size_t length, VelPos at, std::string* path) {
    if (length >= kNameSize) {
        Diagnose(at, "sound name of " + std::to_string(length) + " bytes (at most " +
                         std::to_string(kNameSize - 1) + "); refused");
        return false;
    }
    const std::string_view sjis(name, length);
    std::string utf8;
    const bool converts = SjisToUtf8Exact(sjis, &utf8);
    // A name with bytes that are no text is looked for by those bytes: its text form would have
    // them dropped or replaced, and match another file.
    if (!IsPlainSoundName(utf8) ||
        (!converts && sjis.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)) {
        Diagnose(at, "sound name \"" + utf8 + "\" is not a plain file name; refused");
        return false;
    }
    *path = FindNoCase(m_app.m_soundDir, converts ? utf8 : std::string(sjis));
    return true;
}

static const CPictureTable& Pictures(const CVelApp& app) {
    static const CPictureTable none;
    return app.m_pPictureTable ? *app.m_pPictureTable : none;
}

bool CVelDoc::LoadPicture(CDib& dib, const std::string& name, DibShape shape) {
    const std::string archive = FindNoCase(m_app.m_dataDir, "gra.mbm");
    VelResult<void> loaded = dib.Load(archive, name, Pictures(m_app), shape);
    if (loaded) return true;
    // What is wrong goes to standard error; the player sees the two boxes, naming the archive and
    // then the picture, and the game ends.
    VelReport r;
    r.file = archive;
    r.text = loaded.error().reason;
    ReportDiagnostic(r);
    std::string archiveSjis;
    if (!Utf8ToSjis(archive, &archiveSjis)) archiveSjis = archive;
    m_app.MessageBox("error  ::   " + archiveSjis + " is not exist!!!");
    m_app.MessageBox(Sjis("error  ::   ") + name + Sjis(" is not exist!!!"));
    m_app.EndProgram(1);
    return false;
}

VelPos CVelDoc::Background(const CommandArgs& a, int transition) {
    std::string name;
    if (!PictureName(m_quoteBuf, a.textLength, a.at, &name)) return a.next;
    if (m_bgLoaded) {
        if (!LoadPicture(m_bgDib, name, DibShape::Screen)) return kNoPos;
        m_backDib.CopyFrom(m_screen, int(kScreenBytes));
        m_bgDib.CopyTo(m_screen, int(kScreenBytes));
        ++m_screenGeneration;
        m_bgTransition = transition;
    } else {
        // The first background goes into the frame as well, so it shows at once, whole: a copy of
        // what was just read, or read again if there is no memory for a copy.
        if (!LoadPicture(m_bgDib, name, DibShape::Screen) ||
            (!m_backDib.CopyPictureOf(m_bgDib) && !LoadPicture(m_backDib, name, DibShape::Screen)))
            return kNoPos;
        m_bgDib.CopyTo(m_screen, int(kScreenBytes));
        ++m_screenGeneration;
        m_bgLoaded = 1;
    }
    Invalidate(m_app.m_pPictureWnd);
    m_waitTicks = 1;
    return a.next;
}

VelPos CVelDoc::CmdBackground(const CommandArgs& a) {
    return Background(a, 0);
}

VelPos CVelDoc::CmdBackgroundWhole(const CommandArgs& a) {
    return Background(a, 4);
}

VelPos CVelDoc::CmdCharacter(const CommandArgs& a) {
    uint32_t slot = a.n[0];
    std::string name;
    const bool named = PictureName(m_quoteBuf, a.textLength, a.at, &name);
    if (!CheckSlotNumber(slot, a.at, "H") || !named) return a.next;
    m_spritePos[slot] = {int(a.n[1]), int(a.n[2])};
    if (!LoadPicture(m_spriteDibs[slot], name, DibShape::Keyed)) return kNoPos;
    Invalidate(m_app.m_pPictureWnd);
    return a.next;
}

VelPos CVelDoc::CmdShowCharacter(const CommandArgs& a) {
    uint32_t slot = a.n[0], shown = a.n[1], fade = a.n[2];
    if (!CheckSlotNumber(slot, a.at, "D")) return a.next;
    m_flags[VelVar::kShownFirst + slot] = shown ? 1 : 0;
    if (fade == 0)
        m_spriteFade[slot] = 5;
    else if (fade == 1)
        m_spriteFade[slot] = 0;
    return a.next;
}

void CVelDoc::StopAndRelease(uint16_t* voice) {
    if (*voice == 0xFFFF) return;
    if (CSoundBank* bank = m_app.m_pSoundBank) {
        bank->Stop(*voice);
        bank->Release(*voice);
    }
    *voice = 0xFFFF;
}

// A sound that cannot be played is reported and skipped; the game goes on silently rather than
// disappearing without a word.
static VelReport SoundReport(const std::string& path, const VelError& error) {
    VelReport r;
    r.file = path;
    r.text = error.reason;
    return r;
}

uint16_t CVelDoc::LoadVoice(const std::string& path) {
    VelResult<uint16_t> voice = m_app.m_pSoundBank->Load(path);
    if (voice) return voice.value();
    ReportInRun(SoundReport(path, voice.error()));
    return kNoSoundSlot;
}

void CVelDoc::PlayVoice(uint16_t voice, int loop) {
    CSoundBank* bank = m_app.m_pSoundBank;
    if (!bank || voice == kNoSoundSlot) return;
    if (VelResult<void> played = bank->Play(voice, loop); !played)
        ReportInRun(SoundReport(bank->PathOf(voice), played.error()));
}

void CVelDoc::ApplyVolumes() {
    CSoundBank* bank = m_app.m_pSoundBank;
    if (m_app.m_noSound || !bank) return;
    const bool muted = m_app.m_muteInactive && m_app.m_inactive;
    if (m_loopVoice != kNoSoundSlot) bank->SetVolume(m_loopVoice, muted ? 0 : m_app.m_loopVolume);
    if (m_clipVoice != kNoSoundSlot) bank->SetVolume(m_clipVoice, muted ? 0 : m_app.m_clipVolume);
}

void CVelDoc::SetActive(bool active) {
    m_app.m_inactive = active ? 0 : 1;
    ApplyVolumes();
}

VelPos CVelDoc::CmdLoopSound(const CommandArgs& a) {
    CSoundBank* bank = m_app.m_pSoundBank;
    if (m_app.m_noSound || !bank) return a.next;
    std::string path;
    if (!SoundName(m_quoteBuf, a.textLength, a.at, &path)) return a.next;
    StopAndRelease(&m_loopVoice);
    m_loopVoice = LoadVoice(path);
    ApplyVolumes();  // before it is first heard
    if (m_app.m_loopSoundOn) PlayVoice(m_loopVoice, 1);
    return a.next;
}

VelPos CVelDoc::CmdStopLoop(const CommandArgs& a) {
    if (!m_app.m_noSound) StopAndRelease(&m_loopVoice);
    return a.next;
}

VelPos CVelDoc::Clip(const CommandArgs& a, bool now) {
    CSoundBank* bank = m_app.m_pSoundBank;
    if (m_app.m_noSound || !bank || !m_app.m_clipSoundOn) return a.next;
    std::string path;
    if (!SoundName(m_quoteBuf, a.textLength, a.at, &path)) return a.next;
    StopAndRelease(&m_clipVoice);
    m_clipPath = path;
    m_clipVoice = LoadVoice(path);
    ApplyVolumes();
    if (now) {
        PlayVoice(m_clipVoice, 0);
        m_clipStartPending = 0;
    } else {
        m_clipStartPending = 1;
    }
    return a.next;
}

VelPos CVelDoc::CmdClipDeferred(const CommandArgs& a) {
    return Clip(a, false);
}

VelPos CVelDoc::CmdClipNow(const CommandArgs& a) {
    return Clip(a, true);
}
