#include "engine/SlotRecord.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <cstdio>

#include "engine/Files.h"
#include "engine/GameLayout.h"
#include "engine/UserData.h"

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
    constexpr size_t kStride = 640 * 3;
    std::vector<uint8_t> out(kThumbBytes);
    uint8_t* d = out.data();
    for (int ty = 0; ty < kThumbHeight; ++ty) {
        for (int tx = 0; tx < kThumbWidth; ++tx) {
            unsigned sum[3] = {};
            for (int dy = 0; dy < kScale; ++dy) {
                const int y = ty * kScale + dy;  // from the top
                const uint8_t* row = screen + size_t(479 - y) * kStride + size_t(tx) * kScale * 3;
                for (int dx = 0; dx < kScale; ++dx) {
                    sum[0] += row[dx * 3 + 2];
                    sum[1] += row[dx * 3 + 1];
                    sum[2] += row[dx * 3];
                }
            }
            for (unsigned s : sum)
                *d++ = uint8_t((s + kScale * kScale / 2) / (kScale * kScale));
        }
    }
    return out;
}

std::string SlotRecordPath(const std::string& gameRoot, int slot) {
    std::string path = UserDataDir(gameRoot);
    path += "slots/slot";
    path += std::to_string(slot + 1);
    path += ".json";
    return path;
}

VelResult<void> WriteSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                                const VelSlotRecord& record) {
    VelResult<std::string> dir = MakeUserDataDir(gameRoot);
    if (!dir) return dir.error();
    const std::string folder = dir.value() + "slots";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::string reason = folder;
        reason += ": ";
        reason += SystemError(errno);
        return VelError{reason, errno};
    }

    QJsonObject o;
    o.insert(QStringLiteral("format"), kRecordFormat);
    o.insert(QStringLiteral("slot"), slot + 1);
    o.insert(QStringLiteral("block"), ToQ(SlotBlockDigest(block)));
    if (record.time.year > 0) o.insert(QStringLiteral("time"), ToQ(TimeText(record.time)));
    o.insert(QStringLiteral("line"), ToQ(record.line));
    if (record.picture.size() == kThumbBytes) {
        const QByteArray pixels(reinterpret_cast<const char*>(record.picture.data()),
                                qsizetype(record.picture.size()));
        o.insert(QStringLiteral("picture"), QString::fromLatin1(pixels.toBase64()));
    }
    const std::string path = SlotRecordPath(gameRoot, slot);
    QSaveFile file(ToQ(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        std::string reason = path;
        reason += ": ";
        reason += file.errorString().toStdString();
        return VelError{reason};
    }
    return {};
}

VelSlotRecord ReadSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                             std::string* problem) {
    problem->clear();
    VelSlotRecord none;
    QFile file(ToQ(SlotRecordPath(gameRoot, slot)));
    if (!file.exists()) return none;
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
    if (o.value(QStringLiteral("block")).toString().toStdString() != SlotBlockDigest(block))
        return none;

    VelSlotRecord r;
    r.shown = true;
    r.line = o.value(QStringLiteral("line")).toString().toStdString();
    const QJsonValue time = o.value(QStringLiteral("time"));
    if (!time.isUndefined() && !ParseTime(time.toString().toStdString(), &r.time))
        *problem = "has a time that is not a date and time; it is left out";
    const QJsonValue picture = o.value(QStringLiteral("picture"));
    if (!picture.isUndefined()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            picture.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == qsizetype(kThumbBytes)) {
            r.picture.assign(decoded.decoded.begin(), decoded.decoded.end());
        } else {
            *problem = "has a picture that is not " + std::to_string(kThumbWidth) + " x " +
                       std::to_string(kThumbHeight) + " pixels; it is left out";
        }
    }
    return r;
}
