/*
 * Keeps a set of script positions in memory and mirrors it in a text file: a header line, a line
 * with the script's digest, then one position per line. Open binds the object to a path and a
 * digest, and takes over the stored positions only if the whole file parses. Add then has Write
 * replace the file whenever a position is new. Open has to come before Add for pages to be saved,
 * since Write uses the path and digest it stored.
 */
#include "engine/SeenPages.h"

#include "engine/Sha256.h"
#include "engine/UserData.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// Compared whole when a record is opened, so after a change here existing files are refused.
constexpr const char kHeader[] = "vel seen pages 1";
// No script holds more waits than bytes; anything larger is no record of ours.
constexpr qint64 kMostBytes = 8 << 20;

QString FileName(const std::string& path) {
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

VelError Broken(std::string what) {
    what += "; no page is taken as seen";
    return VelError{what};
}

}  // namespace

std::string CSeenPages::Digest(const unsigned char* script, size_t size) {
    return Sha256Hex(script, size);
}

void CSeenPages::Close() {
    m_path.clear();
    m_digest.clear();
    m_seen.clear();
}

VelResult<void> CSeenPages::Open(const std::string& path, const std::string& digest) {
    // Without a file the record lives in memory, as long as the script stays the same.
    if (path.empty() && m_path.empty() && digest == m_digest) return {};
    // Set before the file is read: whatever it turns out to hold, the next new page is saved to
    // this path under this digest and replaces it.
    m_path = path;
    m_digest = digest;
    m_seen.clear();
    if (path.empty()) return {};
    QFile file(FileName(path));
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        return Broken(file.errorString().toStdString());
    }
    if (file.size() > kMostBytes) return Broken("too large for a record of seen pages");
    const QByteArray bytes = file.readAll();
    std::vector<std::string> lines;
    size_t at = 0;
    const std::string text(bytes.constData(), size_t(bytes.size()));
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            // The writer ends every line; a last line without its end was cut short.
            return Broken("the last line is cut short");
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || lines[0] != kHeader || lines[1].rfind("script ", 0) != 0) {
        return Broken("not a record of seen pages");
    }
    // A record of another script (or of this one before it was edited) is no record of this one.
    if (lines[1].substr(7) != digest) return {};
    std::unordered_set<size_t> seen;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        size_t pos = 0;
        auto [end, ec] = std::from_chars(l.data(), l.data() + l.size(), pos);
        // The number must fill the line: "12x" stops at the x and is refused, as is a value too
        // large for size_t.
        if (l.empty() || ec != std::errc() || end != l.data() + l.size()) {
            std::string what = "line ";
            what += std::to_string(i + 1);
            what += " is no script position";
            return Broken(what);
        }
        seen.insert(pos);
    }
    // Reached only when each line has parsed, so a bad line late in the file leaves no half-read
    // set.
    m_seen = std::move(seen);
    return {};
}

VelResult<void> CSeenPages::Add(size_t pos) {
    // insert tells whether the position was new; a repeated page costs no write.
    if (!m_seen.insert(pos).second || m_path.empty()) return {};
    return Write();
}

VelResult<void> CSeenPages::Write() const {
    std::vector<size_t> sorted(m_seen.begin(), m_seen.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text = kHeader;
    text += "\nscript ";
    text += m_digest;
    text += '\n';
    for (size_t pos : sorted) {
        text += std::to_string(pos);
        text += '\n';
    }
    const size_t slash = m_path.find_last_of('/');
    // For "/a/b/seen" the folder is "/a/b"; a bare name, or a file directly under "/", has none to
    // make.
    if (slash != std::string::npos && slash > 0) {
        VelResult<void> folder = MakePrivateFolder(m_path.substr(0, slash));
        if (!folder) return folder.error();
    }
    QSaveFile file(FileName(m_path));
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves the old record whole.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        return VelError{file.errorString().toStdString()};
    }
    return {};
}
