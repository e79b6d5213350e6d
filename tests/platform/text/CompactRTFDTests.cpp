/*
 * Checks that CompactRTFD gives back, byte for byte, whatever it was built from, and that rows
 * opening with the same RTF head report sharing it. The helpers make rows by putting text after
 * kHead and closing the group, then wrapping that RTF in an RTFD envelope through RTFDCodec with
 * no attachment files. Inputs CompactRTFD cannot split, such as a wrong length, no RTF, cut-short
 * or unclosed RTF, or nothing at all, are checked beside well-formed rows.
 */
#include "platform/text/CompactRTFD.h"

#include "platform/text/RTFDCodec.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// kHead stops inside the open document group, so row() needs only one closing brace after the
// text, and every row differs from the others only after these bytes.
const QByteArray kHead =
    "{\\rtf1\\ansi\\ansicpg1252\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\pardirnatural\n\n\\f0\\fs26 \\cf0 ";

QByteArray flattened(const QByteArray& rtf) {
    return RTFDCodec::serialise({rtf, {}});
}

QByteArray row(const QByteArray& text) {
    return flattened(kHead + text + "}");
}

} // namespace

TEST(CompactRTFD, GivesBackExactlyTheBytesSet) {
    RTFCodec::AttachmentFiles files;
    files.insert(QStringLiteral("a.png"), RTFCodec::PackageFile(QByteArray("png")));
    const QByteArray withAttachment = RTFDCodec::serialise({kHead + "picture}", files});
    QByteArray badLength = row("Text");
    qToLittleEndian(quint32(3), badLength.data() + 27); // a record length the bytes don't have
    // Each case must come back unchanged whether or not it splits into a shared head and a body.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a row", row("Row 1: a line")},
        {"an empty row", row("")},
        {"text led by a symbol", row("\\{braced\\} and \\'e9")},
        {"bold text", row("\\b bold\\b0  and not")},
        {"a nested group in the text", row("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}")},
        {"an attachment beside", withAttachment},
        {"an envelope with a wrong length", badLength},
        {"RTF alone", kHead + "bare}"},
        {"no RTF", QByteArray("plain words")},
        {"cut short", row("Text").left(30)},
        {"unclosed", flattened("{\\rtf1 {\\fonttbl")},
        {"a head too long to share", flattened("{\\rtf1{\\fonttbl " + QByteArray(2000, 'x') + ";}text}")},
        {"nothing", QByteArray()},
        {"an envelope of no RTF", flattened("")},
    };
    // Assigning into a default-constructed object checks that copies keep the bytes too, and
    // isEmpty must follow only whether the input was empty.
    for (const auto& c : cases) {
        const CompactRTFD compact(c.bytes);
        EXPECT_EQ(compact.bytes(), c.bytes) << c.name;
        EXPECT_EQ(compact.isEmpty(), c.bytes.isEmpty()) << c.name;
        CompactRTFD copy;
        copy = compact;
        EXPECT_EQ(copy.bytes(), c.bytes) << c.name;
    }
}

TEST(CompactRTFD, RowsWithTheSameHeadHoldItOnce) {
    const CompactRTFD first(row("Row 1"));
    const CompactRTFD second(row("The second row, longer"));
    // This RTF opens with a different head from kHead, so it must not share with a row.
    const CompactRTFD other(flattened("{\\rtf1\\ansi\\f1 Row 1}"));
    EXPECT_TRUE(first.sharesHeadWith(second));
    EXPECT_FALSE(first.sharesHeadWith(other));
    // Text led by characters written by their numbers (Greek, a curly quote) shares the head too.
    const CompactRTFD greek(row("\\u915 \\u949 \\u953 \\u945 "));
    EXPECT_TRUE(first.sharesHeadWith(greek));
    EXPECT_TRUE(first.sharesHeadWith(CompactRTFD(row("\\u8220 quoted\\u8221 "))));
    EXPECT_EQ(greek.bytes(), row("\\u915 \\u949 \\u953 \\u945 "));
    // After many other heads, rows still hold theirs, and new rows share one again.
    for (int n = 0; n < 40; ++n) CompactRTFD(flattened("{\\rtf1\\f" + QByteArray::number(n) + " x}"));
    EXPECT_EQ(second.bytes(), row("The second row, longer"));
    EXPECT_TRUE(CompactRTFD(row("Row 4")).sharesHeadWith(CompactRTFD(row("Row 5"))));
}
