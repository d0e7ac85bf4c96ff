// The save file: any bytes as "SVDAT.SAV", read, every slot restored, one slot saved.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "fuzz/FuzzCommon.h"

namespace {

// Scenes 0, 1, 2 and 5; a slot that resumes any other scene finds no label.
constexpr char kScript[] =
    "I{M1}P\"opening\"W0J1\n"
    "S1 I{+5}P\"one\"W0J2\n"
    "S2 I{=1000 1}P\"two\"W3J5\n"
    "S5 I{G\"BG01.BMP\"}P\"five\"W0X\n";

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
    // The image is the file's bytes, the rest of it still zero; the marks come from block 0.
    FUZZ_CHECK(std::memcmp(doc.m_saveImage, data, held) == 0);
    for (size_t i = held; i < kSaveSize; ++i)
        FUZZ_CHECK(doc.m_saveImage[i] == 0);
    FUZZ_CHECK(std::memcmp(doc.m_flags + VelVar::kMarksFirst, image.Marks(), VelVar::kMarkCount) ==
               0);
    FUZZ_CHECK(bool(doc.ReadSaveFile()));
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

    // Saving keeps every mark already in block 0, adds the current ones, and leaves a whole file
    // that keeps whatever followed the image.
    const int slot = size > 8 ? data[8] % kSaveSlots : 0;
    uint8_t marks[VelVar::kMarkCount];
    std::memcpy(marks, image.Marks(), sizeof marks);
    FUZZ_CHECK(bool(doc.SaveSlot(slot)));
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

    // The two flows over the file as it now is: save into one slot, load it back.
    const int next = VelDlg::kSlotFirst + (slot + 1) % kSaveSlots;
    g.dialogs.answers = {next, VelDlg::kOk};
    doc.m_flags[VelVar::kSaveAllowed] = 1;
    doc.OnCommand(ID_GAME_SAVE);
    g.dialogs.answers = {next, VelDlg::kCancel, VelDlg::kSlotFirst + slot, VelDlg::kOk};
    doc.OnCommand(ID_GAME_LOAD);
    FUZZ_CHECK(doc.m_flags[VelVar::kSaveAllowed] == 1);
    FUZZ_CHECK(FuzzFileSize("SVDAT.SAV") == (long long)std::max(size, kSaveSize));

    // A slot's record belongs to the block it was made for: once the file holds another block in
    // that slot (as after another copy's save), the record is not shown.
    const int saved = next - VelDlg::kSlotFirst;
    const std::string madeFor = SlotBlockDigest(image.Slot(saved));
    FuzzWrite("SVDAT.SAV", data, size);
    FUZZ_CHECK(bool(doc.ReadSaveFile()));
    doc.RefreshSlotRecords();
    if (!image.Used(saved) || SlotBlockDigest(image.Slot(saved)) != madeFor)
        FUZZ_CHECK(!g.app.m_slotRecords[saved].shown);
    return 0;
}
