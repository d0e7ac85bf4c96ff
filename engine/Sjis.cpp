#include "engine/Sjis.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char* kCodePage = "windows-31j";
}

std::string SjisToUtf8(std::string_view sjis) {
    QStringDecoder decoder(kCodePage);
    QString text = decoder.decode(QByteArrayView(sjis.data(), qsizetype(sjis.size())));
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

bool Utf8ToSjis(std::string_view utf8, std::string* sjis, size_t* badChar) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    sjis->clear();
    QStringEncoder encoder(kCodePage);
    size_t index = 0;
    for (qsizetype i = 0; i < text.size(); ++index) {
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
    Utf8ToSjis(utf8, &out);
    return out;
}
