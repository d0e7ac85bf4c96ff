// The text layer lays text out without shaping where that changes nothing: every character a
// Shift-JIS text can hold, in one line and in lines that wrap, at the faces the view uses, must
// come out in the same glyphs at the same places as shaped, and the texts it still shapes are
// ones that would not.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QStringDecoder>
#include <QTextLayout>
#include <cstdint>
#include <vector>

#include "engine/Sjis.h"
#include "gfx/TextLayer.h"

namespace {

// The font as the layer holds it: bound to a picture's resolution.
QFont Face(int pixels, bool plain) {
    static const QImage picture(1, 1, QImage::Format_RGB32);
    QFont font(ViewFontOfHeight(pixels), &picture);
    if (plain) font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Every line's place in the text and width, and every glyph with its place.
QString Laid(const QString& text, int pixels, bool plain, qreal width) {
    QTextLayout layout(text, Face(pixels, plain));
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    QString out;
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        out += QStringLiteral("[%1 %2 %3]")
                   .arg(line.textStart())
                   .arg(line.textLength())
                   .arg(line.naturalTextWidth());
        for (const QGlyphRun& run : line.glyphRuns()) {
            out += run.rawFont().familyName();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g)
                out += QStringLiteral(" %1@%2,%3").arg(glyphs[g]).arg(at[g].x()).arg(at[g].y());
        }
    }
    layout.endLayout();
    return out;
}

// Each character that one or two bytes of Shift-JIS decode to, once.
QString EveryCharacter() {
    QString all;
    auto add = [&](const QByteArray& bytes) {
        QStringDecoder decoder(SjisCodePage());
        const QString text = decoder.decode(bytes);
        for (const QChar c : text)
            if (!all.contains(c)) all += c;
    };
    for (int b = 0; b < 0x100; ++b)
        add(QByteArray(1, char(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            add(QByteArray(1, char(lead)) + char(trail));
    return all;
}

constexpr qreal kOneLine = qreal(0x01000000);

TEST(PlainLayout, EveryShiftJisCharacterItPassesComesOutAsShaped) {
    const QRawFont face = QRawFont::fromFont(Face(16, false));
    ASSERT_TRUE(IsPlainFace(face)) << face.familyName().toStdString();
    std::vector<uint8_t> known;
    const QString all = EveryCharacter();
    QString single, wrapping;
    for (const QChar c : all) {
        if (ShapingLeavesAlone(face, QStringView(&c, 1), true, known)) single += c;
        if (ShapingLeavesAlone(face, QStringView(&c, 1), false, known)) wrapping += c;
    }
    // Kana, kanji, full- and half-width forms and ASCII: nearly all of them.
    EXPECT_GT(single.size(), 7000);
    EXPECT_EQ(single.size() - wrapping.size(), 2);  // the half-width voiced marks

    for (const int pixels : {16, 36, 72}) {
        for (qsizetype i = 0; i < single.size(); i += 64) {
            const QString text = single.mid(i, 64);
            ASSERT_TRUE(ShapingLeavesAlone(face, text, true, known));
            EXPECT_EQ(Laid(text, pixels, true, kOneLine), Laid(text, pixels, false, kOneLine))
                << pixels << " px, from U+" << std::hex << int(text.at(0).unicode());
        }
        // Lines that wrap, at the text box's width and at a narrow one; with spaces and a line
        // break among them, and long stretches with nowhere to break (ASCII, the full-width
        // forms) that are cut where they overflow.
        for (qsizetype i = 0; i < wrapping.size(); i += 200) {
            QString text = wrapping.mid(i, 200);
            text.insert(qMin<qsizetype>(50, text.size()), QChar::LineSeparator);
            text.insert(qMin<qsizetype>(120, text.size()), QStringLiteral("  "));
            ASSERT_TRUE(ShapingLeavesAlone(face, text, false, known));
            for (const qreal width : {qreal(544 * pixels / 16), qreal(10 * pixels) + 0.5})
                EXPECT_EQ(Laid(text, pixels, true, width), Laid(text, pixels, false, width))
                    << pixels << " px, " << width << " wide, from U+" << std::hex
                    << int(text.at(0).unicode());
        }
    }
}

TEST(PlainLayout, WhatItStillShapesWouldComeOutOtherwise) {
    const QRawFont face = QRawFont::fromFont(Face(16, false));
    std::vector<uint8_t> known;
    // A byte that decodes to a control character, and a user-defined character: shaping gives
    // them the face's empty box, the plain layout nothing.
    const QString control = QStringLiteral(u"あ\u001Aい"), own = QStringLiteral(u"あ\uE000い");
    // Half-width voiced marks after a space, where a line wraps: shaping keeps them in one
    // cluster with the space, so that the line is not broken there.
    const QString marks = QStringLiteral(u"あいうえお ﾞﾞﾞﾞﾞﾞ");
    struct Case {
        const QString& text;
        bool singleLine;
        qreal width;
    } cases[] = {{control, true, kOneLine}, {own, true, kOneLine}, {marks, false, 100}};
    for (const Case& c : cases) {
        EXPECT_FALSE(ShapingLeavesAlone(face, c.text, c.singleLine, known)) << c.text.toStdString();
        EXPECT_NE(Laid(c.text, 16, true, c.width), Laid(c.text, 16, false, c.width))
            << c.text.toStdString();
    }
    // The same marks in one line, and the line break the layer puts in a text, pass.
    EXPECT_EQ(Laid(marks, 16, true, kOneLine), Laid(marks, 16, false, kOneLine));
    EXPECT_TRUE(ShapingLeavesAlone(face, marks, true, known));
    EXPECT_TRUE(ShapingLeavesAlone(face, QStringLiteral(u"ﾃﾞｰﾀ\u2028です。"), true, known));
    EXPECT_FALSE(IsPlainFace(QRawFont()));
}

}  // namespace
