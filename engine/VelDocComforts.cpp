// What Vel adds for the player beyond the game: records beside the save slots, and the page's
// text for the clipboard and for a voice. None of it changes the game's state.
#include <algorithm>

#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "engine/UserData.h"
#include "engine/VelDoc.h"
#include "gfx/Compose.h"

namespace {

std::string Joined(const std::string* lines, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += '\n';
        text += SjisToUtf8(lines[i]);
    }
    return text;
}

// The bytes of the lines, each after its length: the same key for the same lines, and only then.
std::string RawKey(char list, const std::string* lines, int count) {
    std::string key(1, list);
    for (int i = 0; i < count; ++i) {
        key += std::to_string(lines[i].size());
        key += ':';
        key += lines[i];
    }
    return key;
}

}  // namespace

void CVelDoc::KeepSlotRecord(int slot) {
    VelSlotRecord record;
    record.shown = true;
    if (m_app.m_pClock) record.time = m_app.m_pClock->Now();
    if (m_lineCount > 0) record.line = SjisToUtf8(m_textLines[0]);
    // The frame as last composed, without the text that the view writes over it.
    const CDib& back = m_backDib;
    if (back.m_bLoaded && back.BitCount() == 24 && back.Width() == kScreenWidth &&
        back.Height() == kScreenHeight && back.PixelBytes() >= kScreenBytes)
        record.picture = MakeThumbnail(back.m_pBits);
    const CSaveImage image(m_saveImage);
    VelResult<void> kept = WriteSlotRecord(m_app.m_exeDir, slot, image.Slot(slot), record);
    if (!kept) {
        VelReport r;
        r.severity = VelSeverity::Warning;
        r.file = SlotRecordPath(m_app.m_exeDir, slot);
        r.text = "the slot was saved, but its picture and time cannot be kept: ";
        r.text += kept.error().reason;
        ReportDiagnostic(r);
    }
}

void CVelDoc::RefreshSlotRecords() {
    const CSaveImage image(m_saveImage);
    std::string userDir;  // found at the first slot in use
    for (int k = 0; k < kSaveSlots; ++k) {
        VelSlotRecord& record = m_app.m_slotRecords[k];
        record = VelSlotRecord();
        if (!image.Used(k)) continue;
        if (userDir.empty()) userDir = UserDataDir(m_app.m_exeDir);
        std::string problem;
        const std::string path = SlotRecordPathIn(userDir, k);
        record = ReadSlotRecordAt(path, image.Slot(k), &problem);
        if (!problem.empty()) {
            VelReport r;
            r.severity = VelSeverity::Warning;
            r.file = path;
            r.text = problem;
            ReportDiagnostic(r);
        }
    }
}

std::string CVelDoc::PageText() const {
    if (ChoicesLive(*this)) return Joined(m_choiceTexts, std::clamp(m_choiceCount, 0, kMaxChoices));
    return Joined(m_textLines, std::clamp(m_lineCount, 0, kMaxLines));
}

std::string CVelDoc::PageKey() const {
    if (ChoicesLive(*this))
        return RawKey('C', m_choiceTexts, std::clamp(m_choiceCount, 0, kMaxChoices));
    return RawKey('T', m_textLines, std::clamp(m_lineCount, 0, kMaxLines));
}

bool CVelDoc::CopyPage() {
    std::string text = PageText();
    if (m_app.m_skipHeld && !m_pageBeforeCtrl.empty()) text = m_pageBeforeCtrl;
    if (text.empty() || !m_app.m_pClipboard) return false;
    m_app.m_pClipboard->SetText(text);
    return true;
}

void CVelDoc::FramePresented(bool textLines, bool choices) {
    if (!textLines && !choices) return;  // the windows are hidden: nothing is read meanwhile
    // This runs at every frame presented; the page is converted only when its bytes change.
    bool changed = false;
    if (std::string key = PageKey(); key != m_presentedKey) {
        m_presentedKey = std::move(key);
        std::string page = PageText();
        changed = page != m_shownPage;
        if (changed) m_shownPage = std::move(page);
    }
    const std::string& page = m_shownPage;
    if (!m_app.m_skipHeld) m_pageBeforeCtrl = page;
    IVelSpeech* voice = m_app.m_readAloud && m_app.m_pSpeech && m_app.m_pSpeech->Available()
                            ? m_app.m_pSpeech
                            : nullptr;
    if (changed) {
        m_spokenChoice = -1;
        if (!page.empty() && m_app.m_textHook && m_app.m_pClipboard)
            m_app.m_pClipboard->SetText(page);
        if (!page.empty() && voice && !choices) voice->Say(page);
    }
    if (!choices) {
        m_spokenChoice = -1;
        return;
    }
    const int k = m_choiceIndex;
    if (k < 0 || k >= std::min(m_choiceCount, kMaxChoices)) {
        m_spokenChoice = -1;
        return;
    }
    if (k == m_spokenChoice) return;
    m_spokenChoice = k;
    if (voice) voice->Say(SjisToUtf8(m_choiceTexts[k]));
}
