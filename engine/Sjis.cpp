/*
 * Converts text between code page 932 and UTF-8 through Qt's codecs, with UTF-16 as the step
 * between, and finds places in UTF-8 text. Utf8ToSjis is the strict converter the other encoding
 * functions rest on: it goes character by character and stops at the first failure. Utf8TextToSjis
 * feeds it single characters to map output bytes back to source offsets, and CUtf8LineIndex turns
 * such an offset into a line and column.
 */
#include "engine/Sjis.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>

namespace {
constexpr const char* kCodePage = "windows-31j";

// Bytes of the UTF-8 character starting at `i`, from its first byte alone; a byte that cannot
// start one is a character of its own.
size_t CharLength(std::string_view utf8, size_t i) {
    const uint8_t c = uint8_t(utf8[i]);
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Clipped to what is left, so a sequence cut off at the end cannot carry a caller's position
    // past the text.
    return std::min(len, utf8.size() - i);
}
}  // namespace

const char* SjisCodePage() {
    return kCodePage;
}

std::string SjisToUtf8(std::string_view sjis) {
    QStringDecoder decoder(kCodePage);
    QString text = decoder.decode(QByteArrayView(sjis.data(), qsizetype(sjis.size())));
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

bool SjisToUtf8Exact(std::string_view sjis, std::string* utf8) {
    QStringDecoder decoder(kCodePage);
    QString text = decoder.decode(QByteArrayView(sjis.data(), qsizetype(sjis.size())));
    QByteArray bytes = text.toUtf8();
    utf8->assign(bytes.constData(), size_t(bytes.size()));
    // The text has been handed over by now, even when the result is false.
    return !decoder.hasError();
}

bool Utf8ToSjis(std::string_view utf8, std::string* sjis, size_t* badChar) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    sjis->clear();
    QStringEncoder encoder(kCodePage);
    size_t index = 0;
    for (qsizetype i = 0; i < text.size(); ++index) {
        // A surrogate pair is taken as one character, so `index` counts code points, not UTF-16
        // units.
        qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringView ch = QStringView(text).mid(i, len);
        QByteArray bytes = encoder.encode(ch);
        // Invalid UTF-8 decodes to U+FFFD, which code page 932 cannot hold either.
        if (ch.at(0) == QChar::ReplacementCharacter || encoder.hasError() || bytes.isEmpty()) {
            if (badChar) *badChar = index;
            return false;
        }
        sjis->append(bytes.constData(), size_t(bytes.size()));
        i += len;
    }
    return true;
}

std::string Sjis(std::string_view utf8) {
    std::string out;
    // The result is dropped: a text that fails yields only the part before the failing character.
    Utf8ToSjis(utf8, &out);
    return out;
}

bool Utf8TextToSjis(std::string_view utf8, std::string* sjis, std::vector<size_t>* sourceOffset,
                    size_t* badAt) {
    sjis->clear();
    if (sourceOffset) sourceOffset->clear();
    // A script is mostly ASCII, and converting one character through Qt costs far more than
    // looking it up.
    std::string ascii[128];
    bool asciiDone[128] = {};
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t c = uint8_t(utf8[i]);
        const size_t len = CharLength(utf8, i);
        std::string part;
        bool ok;
        if (c < 0x80) {
            if (!asciiDone[c]) {
                // Each ASCII character is converted at its first use and copied from the table
                // afterwards.
                asciiDone[c] = Utf8ToSjis(utf8.substr(i, 1), &ascii[c]);
                if (!asciiDone[c]) ascii[c].clear();
            }
            ok = asciiDone[c];
            part = ascii[c];
        } else {
            ok = Utf8ToSjis(utf8.substr(i, len), &part);
        }
        if (!ok) {
            if (badAt) *badAt = i;
            return false;
        }
        *sjis += part;
        // One entry per output byte: a character at offset 5 that becomes two bytes adds 5 twice.
        if (sourceOffset) sourceOffset->insert(sourceOffset->end(), part.size(), i);
        i += len;
    }
    return true;
}

CUtf8LineIndex::CUtf8LineIndex(std::string_view utf8) : m_text(utf8) {
    m_lineStarts.push_back(0);
    for (size_t i = 0; i < utf8.size(); ++i)
        if (utf8[i] == '\n') m_lineStarts.push_back(i + 1);
}

void CUtf8LineIndex::LineColumn(size_t pos, int* line, int* column) const {
    pos = std::min(pos, m_text.size());
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    const size_t index = size_t(it - m_lineStarts.begin()) - 1;
    int chars = 0;
    for (size_t i = m_lineStarts[index]; i < pos; i += CharLength(m_text, i))
        ++chars;
    *line = int(index) + 1;
    *column = chars + 1;
}
