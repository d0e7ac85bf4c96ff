// The script file and the lexical rules shared by every command.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/ScriptScan.h"
#include "engine/VelDoc.h"

// The standard library's error-print form, and the file's path on a line of its own.
static void ScriptOpenFailed(const std::string& path, const std::string& reason) {
    VelReport r;
    r.text = "入力ファイルが開けません: " + reason + "\n  (" + path + ")";
    ReportDiagnostic(r);
}

VelResult<void> CVelDoc::LoadScriptFile(const std::string& path, bool inverted) {
    VelResult<int> opened = OpenGameFile(path);
    if (!opened) {
        ScriptOpenFailed(path, opened.error().reason);
        return opened.error();
    }
    std::FILE* f = ::fdopen(opened.value(), "rb");
    if (!f) {
        const int err = errno;
        ::close(opened.value());
        ScriptOpenFailed(path, SystemError(err));
        return VelError{SystemError(err), err};
    }
    // Read aside first, so that a file that cannot be read leaves the running script alone; into
    // as much room as the file needs, so that a short script costs what it holds.
    struct stat st;
    const size_t expected = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                                ? size_t(std::min<long long>(st.st_size, kScriptSize))
                                : 0;
    std::vector<uint8_t> text(expected);
    size_t got = 0;
    for (;;) {
        if (got < text.size()) got += std::fread(text.data() + got, 1, text.size() - got, f);
        if (got < text.size() || got == kScriptSize) break;
        // Full, and perhaps not the end: a file that grew, or one whose size the system does not
        // know in advance.
        const int c = std::fgetc(f);
        if (c == EOF) break;
        text.resize(std::min(kScriptSize, std::max<size_t>(4096, text.size() * 2)));
        text[got++] = uint8_t(c);
    }
    // The game holds only the first 512 KiB; a longer script is cut there.
    long long longer = 0;
    if (got == kScriptSize && std::fgetc(f) != EOF) {
        longer = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    }
    // A file that opens but cannot be read (a folder of that name, a bad disc) is no empty script.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        ScriptOpenFailed(path, SystemError(err));
        return VelError{"cannot be read", err};
    }
    if (longer != 0) {
        VelReport r;
        r.severity = VelSeverity::Warning;
        r.file = path.substr(path.find_last_of('/') + 1);
        r.text = "the script is " +
                 (longer > 0 ? std::to_string(longer) + " bytes long"
                             : "longer than " + std::to_string(kScriptSize) + " bytes") +
                 "; only its first " + std::to_string(kScriptSize) + " bytes are used";
        ReportDiagnostic(r);
    }
    // The buffer as the whole of it read from a zeroed start and inverted would be: the bytes
    // after the text are 0xFF in an inverted file, 0x00 in a plain one.
    if (inverted) {
        for (size_t i = 0; i < got; ++i)
            m_scriptBuffer[i] = uint8_t(~text[i]);
    } else if (got > 0) {
        std::memcpy(m_scriptBuffer, text.data(), got);
    }
    const uint8_t filler = inverted ? 0xFF : 0x00;
    const size_t stale = filler == m_scriptFiller ? std::max(got, m_scriptFilled) : kScriptSize;
    std::memset(m_scriptBuffer + got, filler, stale - got);
    m_scriptFilled = got;
    m_scriptFiller = filler;
    m_lineStarts.clear();  // a new text: its line starts are found again when first asked for
    return {};
}

void CVelDoc::ReloadPlainScript() {
    if (!UseScript("IP_TEXT.TXT", false)) return;
    if (!m_backlog.empty()) AddBacklogEntry(BacklogEntry::Kind::Separator, std::string());
    std::memset(m_flags, 0, sizeof m_flags);
    if (!EnterFirstScene()) return;
    Invalidate(m_app.m_pChoiceWnd);
    if (m_resumeAt == kNoPos) RunUntilWait();
}

VelPos CVelDoc::ReadNumber(VelPos pos, uint32_t* value) {
    VelPos after = ScanNumber(FilledScript(), pos, value);
    if (after == kNoPos) return Malformed(pos, "a number is missing before the end of the script");
    return after;
}

VelPos CVelDoc::ReadQuoted(VelPos pos, char* dest, size_t destSize, size_t* length) {
    VelPos open = ScanPast(FilledScript(), pos, '"');
    if (open == kNoPos)
        return Malformed(pos, "a quoted text is missing before the end of the script");
    VelPos close = ScanPast(FilledScript(), open, '"');
    if (close == kNoPos) return Malformed(open - 1, "unclosed quote");
    size_t len = close - 1 - open;
    size_t kept = len < destSize ? len : destSize - 1;
    std::memcpy(dest, m_scriptBuffer + open, kept);
    dest[kept] = '\0';
    if (length) *length = len;
    return close;
}

VelPos CVelDoc::SkipPast(VelPos pos, uint8_t byte) {
    VelPos after = ScanPast(byte == m_scriptFiller ? Script() : FilledScript(), pos, byte);
    if (after == kNoPos) {
        char what[64];
        std::snprintf(what, sizeof what, "no \"%c\" follows before the end of the script", byte);
        return Malformed(pos, what);
    }
    return after;
}

VelPos CVelDoc::SkipBlockRest(VelPos pos) {
    VelPos quoteAt;
    VelPos after = ScanBlockRest(FilledScript(), pos, &quoteAt);
    if (after != kNoPos) return after;
    if (quoteAt != kNoPos) return Malformed(quoteAt, "unclosed quote");
    return Malformed(pos == 0 ? 0 : pos - 1, "unclosed brace");
}

VelPos CVelDoc::SkipBlock(VelPos pos) {
    VelPos open = SkipPast(pos, '{');
    return open == kNoPos ? kNoPos : SkipBlockRest(open);
}

// Calls atLabel(number, label, after) for every label as the scene search meets them, in the
// order of the text, until it returns true; returns the position after that label's digits, or
// kNoPos. Labels count only outside blocks; the byte right after a label's digits is looked at
// only for an opening brace. Every other byte that is neither "S" nor "{" is passed over, so the
// scan goes from one of those two bytes to the next.
template <typename F>
VelPos CVelDoc::WalkLabels(F&& atLabel) {
    static const uint8_t kSceneBytes[2] = {'S', '{'};
    const ScriptBytes text = FilledScript();
    const uint8_t* buf = m_scriptBuffer;
    VelPos pos = m_scriptStart;
    while (pos < text.size() && (pos = FindAny(text, pos, kSceneBytes, 2)) < text.size()) {
        if (buf[pos] == 'S') {
            const VelPos label = pos;
            uint32_t n;
            pos = ScanNumber(text, pos, &n);
            if (pos == kNoPos) return kNoPos;
            if (atLabel(n, label, pos)) return pos;
            if (pos >= text.size()) return kNoPos;
        }
        if (buf[pos] == '{') {
            VelPos quoteAt;
            pos = ScanBlockRest(text, pos + 1, &quoteAt);
            if (pos == kNoPos) return kNoPos;
        } else {
            ++pos;
        }
    }
    return kNoPos;
}

VelPos CVelDoc::FindScene(int scene) {
    if (scene < 0) return kNoPos;
    return WalkLabels([scene](uint32_t n, VelPos, VelPos) { return n == uint32_t(scene); });
}

// A scene numbered above 65535 can be jumped to, but a save made in it names another scene. Only
// labels written as labels are looked at ("S" and its digits); the checker tells about bytes the
// scene search mistakes for labels.
void CVelDoc::WarnWideLabels() {
    WalkLabels([this](uint32_t n, VelPos label, VelPos) {
        if (n > kLastSavedScene && label + 1 < kScriptSize &&
            IsScriptDigit(m_scriptBuffer[label + 1]))
            Diagnose(label, "label of scene " + std::to_string(n) +
                                ", above 65535: a save made in it comes back in scene " +
                                std::to_string(n & kLastSavedScene));
        return false;
    });
}

void CVelDoc::LineColumn(VelPos pos, int* line, int* column) const {
    if (pos > kScriptSize) pos = kScriptSize;
    if (m_lineStarts.empty()) {
        // Past the text the buffer holds its filler alone, which is no line break.
        const uint8_t* end = m_scriptBuffer + std::min(m_scriptFilled, kScriptSize);
        m_lineStarts.push_back(0);
        for (const uint8_t* p = m_scriptBuffer;
             (p = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            m_lineStarts.push_back(uint32_t(p - m_scriptBuffer + 1));
    }
    // The last line start at or before pos (a line break itself belongs to the line it ends).
    auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), uint32_t(pos));
    const size_t index = size_t(after - m_lineStarts.begin()) - 1;
    *line = int(index) + 1;
    *column = int(pos - m_lineStarts[index]) + 1;
}

CVelDoc::RunReports::RunReports(CVelDoc& doc) : m_doc(doc) {
    if (m_doc.m_runDepth++ == 0) {
        m_doc.m_reportsInRun = 0;
        m_doc.m_reportsLeftOut = 0;
    }
}

CVelDoc::RunReports::~RunReports() {
    if (--m_doc.m_runDepth != 0 || m_doc.m_reportsLeftOut == 0) return;
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = m_doc.m_scriptName;
    r.text = std::to_string(m_doc.m_reportsLeftOut);
    r.text += " more warnings were left out after the first ";
    r.text += std::to_string(kReportsPerRun);
    r.text += " of this run";
    ReportDiagnostic(r);
    m_doc.m_reportsLeftOut = 0;
}

void CVelDoc::ReportInRun(const VelReport& report) {
    if (m_reportsInRun >= kReportsPerRun) {
        ++m_reportsLeftOut;
        return;
    }
    ++m_reportsInRun;
    ReportDiagnostic(report);
}

VelPos CVelDoc::Malformed(VelPos pos, const std::string& what) {
    if (!m_scriptBroken) {
        VelReport r;
        r.severity = VelSeverity::Error;
        r.file = m_scriptName;
        if (pos != kNoPos) {
            LineColumn(pos, &r.line, &r.column);
            r.byte = pos;
        }
        r.text = what;
        r.tail = "; the story stops here";
        ReportDiagnostic(r);
    }
    m_scriptBroken = 1;
    m_nextScene = -1;
    m_resumeAt = kNoPos;
    m_waitTicks = 0;
    return kNoPos;
}

void CVelDoc::Diagnose(VelPos pos, const std::string& what) {
    // Past the run's share only counted: a looping script can give hundreds of thousands.
    if (m_reportsInRun >= kReportsPerRun) {
        ++m_reportsLeftOut;
        return;
    }
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = m_scriptName;
    LineColumn(pos, &r.line, &r.column);
    r.byte = pos;
    r.text = what;
    ReportInRun(r);
}
