// The save file: any bytes as "SVDAT.SAV", read, every slot restored, one slot saved.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "fuzz/FuzzCommon.h"

namespace {

// Scenes 0, 1, 2 and 5; a slot that resumes any other scene finds no label. Scene 5 records the
// persistent marks: a save that follows it in the same game is the second write of the file.
constexpr char kScript[] =
    "I{M1}P\"opening\"W0J1\n"
    "S1 I{+5}P\"one\"W0J2\n"
    "S2 I{=1000 1}P\"two\"W3J5\n"
    "S5 I{G\"BG01.BMP\"}EP\"five\"W0X\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool scriptWritten = [] {
        std::string inverted = kScript;
        for (char& c : inverted)
            c = char(~uint8_t(c));
        FuzzWrite("IPTXT.DAT", inverted);
        return true;
    }();
    (void)scriptWritten;
    FuzzWrite("SVDAT.SAV", data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t held = std::min(size, kSaveSize);

    FuzzGame g;
    CVelDoc& doc = *g.doc;
    FUZZ_CHECK(doc.OnNewDocument());
    const CSaveImage image(doc.m_saveImage);
    // The image is the file's bytes, the rest of it still zero; the marks come from block 0, the
    // slots' labels from their blocks. (That any bytes read without a failure is checked at the
    // end, where the same bytes are read again.)
    FUZZ_CHECK(std::memcmp(doc.m_saveImage, data, held) == 0);
    // (One comparison rather than a loop over the bytes: the loop's every test would be traced.)
    static const uint8_t zeros[kSaveSize] = {};
    FUZZ_CHECK(std::memcmp(doc.m_saveImage + held, zeros, kSaveSize - held) == 0);
    FUZZ_CHECK(std::memcmp(doc.m_flags + VelVar::kMarksFirst, image.Marks(), VelVar::kMarkCount) ==
               0);
    static const std::string labelFormat = Sjis("%d月%d日");
    for (int k = 0; k < kSaveSlots; ++k) {
        const uint8_t* block = image.Slot(k);
        char label[64];
        std::snprintf(label, sizeof label, labelFormat.c_str(), block[VelVar::kMonth],
                      block[VelVar::kDay]);
        FUZZ_CHECK(g.app.m_slotLabels[k] == label);
    }

    for (int k = 0; k < kSaveSlots; ++k) {
        uint8_t before[kFlagCount];
        std::memcpy(before, doc.m_flags, kFlagCount);
        doc.LoadSlot(k);
        if (!image.Used(k)) {
            FUZZ_CHECK(std::memcmp(before, doc.m_flags, kFlagCount) == 0);
            continue;
        }
        FUZZ_CHECK(doc.m_curScene == image.Scene(k) || doc.m_scriptBroken);
        // What the entry block and the scene may not have changed yet.
        FUZZ_CHECK(doc.m_flags[VelVar::kSaveAllowed] == 1);
        FUZZ_CHECK(
            std::memcmp(doc.m_flags + VelVar::kMarksFirst, image.Marks(), VelVar::kMarkCount) == 0);
        FUZZ_CHECK(doc.m_lineCount <= kMaxLines);
    }

    // One save, as the player makes it: the chooser reads the file again and looks for the slots'
    // records, the slot is saved and its record kept. Saving keeps every mark already in block 0,
    // adds the current ones, and leaves a whole file that keeps whatever followed the image.
    const int slot = size > 8 ? data[8] % kSaveSlots : 0;
    uint8_t marks[VelVar::kMarkCount];
    std::memcpy(marks, image.Marks(), sizeof marks);
    g.dialogs.answers = {VelDlg::kSlotFirst + slot, VelDlg::kOk};
    doc.m_flags[VelVar::kSaveAllowed] = 1;
    const size_t told = g.box.messages.size();
    doc.OnCommand(ID_GAME_SAVE);
    // Both answers taken, and no message that the save failed.
    FUZZ_CHECK(g.dialogs.answers.empty() && g.box.messages.size() == told);
    FUZZ_CHECK(doc.m_saveImage[slot] == 1);
    for (int i = 0; i < VelVar::kMarkCount; ++i) {
        const uint8_t now = image.Marks()[i];
        const uint8_t current = doc.m_flags[VelVar::kMarksFirst + i];
        FUZZ_CHECK((now & marks[i]) == marks[i]);
        FUZZ_CHECK((now & current) == current);
    }
    static std::string file;
    FuzzRead("SVDAT.SAV", &file);
    FUZZ_CHECK(file.size() >= kSaveSize && file.size() == std::max(size, kSaveSize));
    FUZZ_CHECK(std::memcmp(file.data(), doc.m_saveImage, kSaveSize) == 0);
    if (size > kSaveSize)
        FUZZ_CHECK(file.compare(kSaveSize, std::string::npos, input, kSaveSize) == 0);

    // The load as the player makes it, over the file as it now is: another slot picked and the
    // confirmation cancelled, then the saved one. Its record was made for the block it shows.
    const int other = VelDlg::kSlotFirst + (slot + 1) % kSaveSlots;
    g.dialogs.answers = {other, VelDlg::kCancel, VelDlg::kSlotFirst + slot, VelDlg::kOk};
    doc.OnCommand(ID_GAME_LOAD);
    FUZZ_CHECK(g.dialogs.answers.empty());
    FUZZ_CHECK(g.app.m_slotRecords[slot].shown);
    FUZZ_CHECK(doc.m_flags[VelVar::kSaveAllowed] == 1);
    FUZZ_CHECK(FuzzFileSize("SVDAT.SAV") == (long long)std::max(size, kSaveSize));

    // A slot's record belongs to the block it was made for: once the file holds another block in
    // that slot (as after another copy's save), the record is not shown.
    const std::string madeFor = SlotBlockDigest(image.Slot(slot));
    FuzzWrite("SVDAT.SAV", data, size);
    FUZZ_CHECK(bool(doc.ReadSaveFile()));
    doc.RefreshSlotRecords();
    if (!image.Used(slot) || SlotBlockDigest(image.Slot(slot)) != madeFor)
        FUZZ_CHECK(!g.app.m_slotRecords[slot].shown);
    return 0;
}
