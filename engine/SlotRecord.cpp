#include "engine/SlotRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/Files.h"
#include "engine/GameLayout.h"
#include "engine/UserData.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kRecordFormat = 1;
// A record is a small file; anything much larger is not one of ours.
constexpr qint64 kMaxRecordBytes = 1 << 20;

QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string TimeText(const VelLocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

bool ParseTime(const std::string& text, VelLocalTime* t) {
    VelLocalTime v;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &v.year, &v.month, &v.day, &v.hour,
                    &v.minute, &v.second, &tail) != 6)
        return false;
    if (v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1 || v.day > 31 || v.hour < 0 ||
        v.hour > 23 || v.minute < 0 || v.minute > 59 || v.second < 0 || v.second > 60)
        return false;
    *t = v;
    return true;
}

constexpr const char* kPictureMagic = "VELTHUMB1\n";

VelError FileError(const std::string& path, int err) {
    std::string reason = path;
    reason += ": ";
    reason += SystemError(err);
    return VelError{reason, err};
}

// Writes `bytes` as the whole of the file at `path`. Written in place, neither synced nor renamed
// over (either makes some file systems flush it to the disk at once): a record is only a help to
// tell the slots apart, a save should cost little more than the save file's own writing, and a
// record cut short by a crash is found out when read (it then shows the label alone).
VelResult<void> WriteWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return FileError(path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return FileError(path, err);
        }
        done += size_t(n);
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0) {
        const int err = errno;
        ::close(fd);
        return FileError(path, err);
    }
    if (::close(fd) != 0) return FileError(path, errno);
    return {};
}

}  // namespace

std::string SlotBlockDigest(const uint8_t* block) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(block, VelVar::kMarksFirst));
    hash.addData(QByteArrayView(block + VelVar::kMarksLast + 1,
                                qsizetype(kSaveBlock) - VelVar::kMarksLast - 1));
    return hash.result().toHex().toStdString();
}

std::vector<uint8_t> MakeThumbnail(const uint8_t* screen) {
    constexpr int kScale = 4;
    constexpr size_t kRow = 640 * 3;
    std::vector<uint8_t> out(kThumbBytes);
    uint16_t sums[kRow];
    for (int ty = 0; ty < kThumbHeight; ++ty) {
        // The four rows of the square, added column by column; then four columns at a time.
        const uint8_t* rows[kScale];
        for (int dy = 0; dy < kScale; ++dy)
            rows[dy] = screen + size_t(479 - (ty * kScale + dy)) * kRow;
        size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes of the four rows at a time, widened to 16 bits before they are added.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= kRow; i += 16) {
            __m128i lo = zero, hi = zero;
            for (int dy = 0; dy < kScale; ++dy) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[dy] + i));
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
        }
#endif
        for (; i < kRow; ++i)
            sums[i] = uint16_t(rows[0][i] + rows[1][i] + rows[2][i] + rows[3][i]);
        uint8_t* d = out.data() + size_t(ty) * kThumbWidth * 3;
        for (int tx = 0; tx < kThumbWidth; ++tx, d += 3) {
            const uint16_t* p = sums + size_t(tx) * kScale * 3;
            for (int c = 0; c < 3; ++c) {
                const unsigned total = unsigned(p[c]) + p[3 + c] + p[6 + c] + p[9 + c];
                d[2 - c] = uint8_t((total + kScale * kScale / 2) / (kScale * kScale));
            }
        }
    }
    return out;
}

std::string SlotRecordPathIn(const std::string& userDir, int slot) {
    std::string path = userDir;
    path += "slots/slot";
    path += std::to_string(slot + 1);
    path += ".json";
    return path;
}

namespace {
std::string PicturePathOf(const std::string& recordPath) {
    std::string path = recordPath;
    path.replace(path.size() - 5, 5, ".rgb");
    return path;
}
}  // namespace

std::string SlotRecordPath(const std::string& gameRoot, int slot) {
    return SlotRecordPathIn(UserDataDir(gameRoot), slot);
}

std::string SlotPicturePath(const std::string& gameRoot, int slot) {
    return PicturePathOf(SlotRecordPath(gameRoot, slot));
}

VelResult<void> WriteSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                                const VelSlotRecord& record) {
    // The folder is found once: it takes a walk along the game folder's path and a digest.
    const std::string userDir = UserDataDir(gameRoot);
    if (VelResult<void> made = MakePrivateFolder(userDir + "slots"); !made) return made;
    const std::string recordPath = SlotRecordPathIn(userDir, slot);

    const std::string digest = SlotBlockDigest(block);
    // The picture first, marked with the block it belongs to, then the record that names it.
    const bool picture = record.picture.size() == kThumbBytes;
    if (picture) {
        std::string bytes = kPictureMagic;
        bytes += digest;
        bytes.append(reinterpret_cast<const char*>(record.picture.data()), record.picture.size());
        VelResult<void> written = WriteWhole(PicturePathOf(recordPath), bytes);
        if (!written) return written;
    }
    QJsonObject o;
    o.insert(QStringLiteral("format"), kRecordFormat);
    o.insert(QStringLiteral("slot"), slot + 1);
    o.insert(QStringLiteral("block"), ToQ(digest));
    if (record.time.year > 0) o.insert(QStringLiteral("time"), ToQ(TimeText(record.time)));
    o.insert(QStringLiteral("line"), ToQ(record.line));
    o.insert(QStringLiteral("picture"), picture);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return WriteWhole(recordPath, json.toStdString());
}

VelSlotRecord ReadSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                             std::string* problem) {
    return ReadSlotRecordAt(SlotRecordPath(gameRoot, slot), block, problem);
}

VelSlotRecord ReadSlotRecordAt(const std::string& recordPath, const uint8_t* block,
                               std::string* problem) {
    problem->clear();
    VelSlotRecord none;
    // Most slots have no record: the system says so at less cost than QFile would.
    struct stat st;
    if (::stat(recordPath.c_str(), &st) != 0) return none;
    QFile file(ToQ(recordPath));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = "cannot be read: " + file.errorString().toStdString();
        return none;
    }
    if (file.size() > kMaxRecordBytes) {
        *problem = "is too large to be a slot record";
        return none;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *problem = "is not a slot record (";
        *problem +=
            error.error != QJsonParseError::NoError
                ? error.errorString().toStdString() + " at byte " + std::to_string(error.offset)
                : std::string("no object");
        *problem += ')';
        return none;
    }
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toInt() != kRecordFormat ||
        !o.value(QStringLiteral("block")).isString() ||
        !o.value(QStringLiteral("line")).isString()) {
        *problem = "is not a slot record of this version (format, block or line missing)";
        return none;
    }
    // Saved since by another copy of the game, or made for another save file: not this slot's.
    std::string digest = SlotBlockDigest(block);
    if (o.value(QStringLiteral("block")).toString().toStdString() != digest) return none;

    VelSlotRecord r;
    r.shown = true;
    r.blockDigest = std::move(digest);
    r.line = o.value(QStringLiteral("line")).toString().toStdString();
    const QJsonValue time = o.value(QStringLiteral("time"));
    if (!time.isUndefined() && !ParseTime(time.toString().toStdString(), &r.time))
        *problem = "has a time that is not a date and time; it is left out";
    if (o.value(QStringLiteral("picture")).toBool()) {
        const std::string picturePath = PicturePathOf(recordPath);
        QFile pictureFile(ToQ(picturePath));
        const qint64 size = qint64(std::strlen(kPictureMagic)) + 64 + qint64(kThumbBytes);
        QByteArray bytes;
        if (pictureFile.open(QIODevice::ReadOnly)) bytes = pictureFile.read(size + 1);
        const std::string head =
            bytes.left(qsizetype(std::strlen(kPictureMagic)) + 64).toStdString();
        std::string want = kPictureMagic;
        want += r.blockDigest;
        if (bytes.size() == size && head == want) {
            const char* pixels = bytes.constData() + (size - qint64(kThumbBytes));
            r.picture.assign(pixels, pixels + kThumbBytes);
        } else {
            *problem = "names a picture that is missing or not this slot's (";
            *problem += picturePath;
            *problem += "); it is left out";
        }
    }
    return r;
}
