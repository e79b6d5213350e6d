/*
 * Tests PlistCodec, which turns QVariant trees into property-list XML or binary bytes and back.
 * The tests check that round trips keep each value's type, that the XML matches libplist's byte
 * for byte, and that malformed, hostile or too-deep input gives an invalid value with an error
 * instead of a crash. They also check that dates and integers at the edges of both forms survive
 * or are refused with a reason. Helpers build binary lists by hand, as header, objects, offset
 * table and 32-byte trailer, and build reference trees with libplist. RecordedPiece implements
 * PlistCodec::Piece to see how earlier XML is reused.
 */
#include "platform/PlistCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

// Holds one value of each kind the codec handles: a 64-bit integer, a whole-valued real that must
// stay a double, non-ASCII text with markup characters, raw bytes including 0xff, empty data, a
// UTC date on a leap day, and empty containers nested inside others.
QVariantMap sampleOfEveryKind() {
    return QVariantMap{
        {"bool", true},
        {"false", false},
        {"int", 42},
        {"negative", -7},
        {"int64", qint64(5000000000LL)},
        {"real", 2.5},
        {"wholeReal", 3.0},
        {"string", QString::fromUtf8("caf\xc3\xa9 <&> \xf0\x9f\x93\x8e")},
        {"data", QByteArray("\x00\x01\x02\xff", 4)},
        {"emptyData", QByteArray("")},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
        {"list", QVariantList{1, "two", QVariantMap{{"three", 3.5}}, QVariantList{}}},
        {"dict", QVariantMap{{"nested", QVariantMap{{"deep", QString("x")}}}, {"empty", QVariantMap{}}}},
    };
}

// If the file is missing, this records a failure and returns empty bytes, so the calling test
// carries on and fails on the value instead.
QByteArray readFixture(const char* name) {
    QFile file(QStringLiteral(JOBSLATE_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Time fields default to zero, so utc(1, 1, 1) is midnight at the start of year 1.
QDateTime utc(int year, int month, int day, int h = 0, int m = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::UTC);
}

// The objects and offset table of a binary list, closed with its trailer.
QByteArray withTrailer(const QByteArray& bytes, int offsetSize, int referenceSize, quint64 objects,
                       quint64 table) {
    // The trailer is 32 bytes. Byte 6 holds the width of each offset, byte 7 the width of each
    // object reference, bytes 8–15 the object count and bytes 24–31 where the offset table starts,
    // all big-endian; every other byte stays zero.
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = char(referenceSize);
    qToBigEndian<quint64>(objects, trailer.data() + 8);
    qToBigEndian<quint64>(table, trailer.data() + 24);
    return bytes + trailer;
}

// A binary list holding one object (its marker and bytes), laid out as another writer would.
QByteArray binaryOf(const QByteArray& object) {
    // The object starts right after the 8-byte header, so the offset table is the single byte 8,
    // which is appended at the table position recorded here.
    QByteArray bytes = "bplist00" + object;
    const quint64 table = static_cast<quint64>(bytes.size());
    bytes.append(char(8));
    return withTrailer(bytes, 1, 1, 1, table);
}

// A list of one blob of size bytes named uses times, laid out as a writer that stores equal data once does.
QByteArray sharedBlobList(int uses, int size) {
    // Writes value big-endian in size bytes; for size 2 and value 300 it appends 0x01 then 0x2c.
    const auto appendBig = [](QByteArray& out, quint64 value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out.append(char(value >> shift));
    };
    QByteArray bytes = "bplist00";
    const quint64 arrayAt = static_cast<quint64>(bytes.size());
    // The array is written first, at offset 8, with its count in 2 bytes, followed by uses
    // references that all name object 1, the blob written next.
    bytes.append(char(0xaf)).append(char(0x11));
    appendBig(bytes, static_cast<quint64>(uses), 2);
    for (int i = 0; i < uses; ++i) appendBig(bytes, 1, 2);
    const quint64 blobAt = static_cast<quint64>(bytes.size());
    bytes.append(char(0x4f)).append(char(0x11));
    // For 1118 uses of 16,384 bytes the file is 8 + 4 + 2,236 + 4 + 16,384 + 8 + 32 = 18,676
    // bytes, yet it names 1,118 × 16,384 ≈ 18.3 MB of data once every reference is expanded.
    appendBig(bytes, static_cast<quint64>(size), 2);
    for (int i = 0; i < size; ++i) bytes.append(char(i * 7));
    const quint64 table = static_cast<quint64>(bytes.size());
    appendBig(bytes, arrayAt, 4);
    appendBig(bytes, blobAt, 4);
    // Offsets are 4 bytes wide and references 2, with two objects: the array at index 0 and the
    // blob at index 1.
    return withTrailer(bytes, 4, 2, 2, table);
}

QByteArray bigEndianDouble(double d) {
    QByteArray bytes(8, '\0');
    // bit_cast keeps the double's exact bits, so -0.5 and fractions finer than a millisecond
    // arrive unchanged in the bytes.
    qToBigEndian<quint64>(std::bit_cast<quint64>(d), bytes.data());
    return bytes;
}

// UTF-8 text as UTF-16LE with a byte-order mark.
QByteArray utf16(const QByteArray& utf8) {
    QByteArray bytes("\xff\xfe");
    // Each UTF-16 code unit is written low byte first after the FF FE mark, so é (U+00E9) becomes
    // E9 00. A character outside the basic plane arrives as two surrogate units, because iterating
    // a QString walks code units.
    for (const QChar c : QString::fromUtf8(utf8)) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

double secondsSince2001(const QDateTime& when) {
    // 978307200000 is the number of milliseconds from the Unix epoch to 2001-01-01 UTC, so
    // 2001-01-01T00:00:01Z gives 1.0 and earlier dates give negative seconds.
    return static_cast<double>(when.toMSecsSinceEpoch() - 978307200000LL) / 1000.0;
}

// Lists nested depth deep, the innermost empty.
QVariant nestedList(int depth) {
    QVariant value = QVariantList{};
    // Depth 1 is one empty list, and each further pass wraps the value once more, so depth 3 is
    // [[[]]].
    for (int i = 1; i < depth; ++i) value = QVariantList{value};
    return value;
}

QByteArray nestedXml(int depth) {
    // Writes only open tags and then closing tags, with no header or whitespace, so the elements
    // nest exactly depth deep inside plist.
    return "<plist>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) +
           "</plist>";
}

// A binary chain of depth arrays, each holding the next, written by hand.
QByteArray nestedBinary(int depth) {
    QByteArray bytes = "bplist00";
    QByteArray offsets;
    for (int i = 0; i < depth; ++i) {
        QByteArray offset(2, '\0');
        // Object i's offset is the byte count before it is written, so the offset table lists the
        // objects in the order they appear.
        qToBigEndian<quint16>(static_cast<quint16>(bytes.size()), offset.data());
        offsets += offset;
        // Every object but the last is a one-element array whose 2-byte reference names object i +
        // 1; the last is an empty array, which ends the chain.
        if (i + 1 < depth) {
            QByteArray ref(2, '\0');
            qToBigEndian<quint16>(static_cast<quint16>(i + 1), ref.data());
            bytes += '\xa1' + ref;
        } else {
            bytes += '\xa0';
        }
    }
    QByteArray trailer(32, '\0');
    // Offsets and references are both 2 bytes wide, matching the 2-byte entries built in the loop
    // above.
    trailer[6] = 2;
    trailer[7] = 2;
    qToBigEndian<quint64>(static_cast<quint64>(depth), trailer.data() + 8);
    qToBigEndian<quint64>(static_cast<quint64>(bytes.size()), trailer.data() + 24);
    return bytes + offsets + trailer;
}

// The same value built with libplist, whose XML is the form property lists take.
plist_t referenceNode(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray:
        return plist_new_data(value.toByteArray().constData(),
                              static_cast<uint64_t>(value.toByteArray().size()));
    case QMetaType::QDateTime:
        // The cast to int32_t drops fractional seconds, which matches the XML form keeping whole
        // seconds only.
        return plist_new_date(static_cast<int32_t>(secondsSince2001(value.toDateTime())), 0);
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), referenceNode(it.value()));
        return dict;
    }
    // Any type not handled above, QVariantList included, becomes an array built element by
    // element.
    default: {
        plist_t array = plist_new_array();
        for (const QVariant& element : value.toList()) plist_array_append_item(array, referenceNode(element));
        return array;
    }
    }
}

// plist_to_xml allocates the text itself; the text is copied into a QByteArray, and the buffer is
// then released with plist_to_xml_free.
QByteArray referenceXml(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &bytes, &length);
    QByteArray xml(bytes, static_cast<qsizetype>(length));
    plist_to_xml_free(bytes);
    return xml;
}

} // namespace

TEST(PlistCodec, RoundTripKeepsEveryKindApart) {
    const QVariantMap original = sampleOfEveryKind();
    for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(original, &bytes, format));
        const QVariantMap back = PlistCodec::decode(bytes).toMap();
        EXPECT_EQ(back, original);
        // Equality alone is not enough, so the type is checked too: an int must stay Int instead
        // of widening to LongLong, and 3.0 must stay Double instead of being read back as an
        // integer.
        EXPECT_EQ(back["int"].metaType().id(), QMetaType::Int);
        EXPECT_EQ(back["int64"].metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(back["wholeReal"].metaType().id(), QMetaType::Double);
        EXPECT_EQ(back["bool"].metaType().id(), QMetaType::Bool);
        EXPECT_EQ(back["date"].toDateTime(), original["date"].toDateTime());
    }
}

TEST(PlistCodec, WritesTheStandardXmlForm) {
    const QByteArray xml = PlistCodec::toXml(QVariantMap{{"b", 1}, {"a", QVariantList{true}}});
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
                       "\"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"));
    // Keys come out sorted, with "a" before "b" although b was listed first, and each level of
    // nesting adds one tab.
    EXPECT_TRUE(xml.contains(
        "\t<key>a</key>\n\t<array>\n\t\t<true/>\n\t</array>\n\t<key>b</key>\n\t<integer>1</integer>"))
        << xml.constData();
}

TEST(PlistCodec, ReadsHandWrittenXmlFixture) {
    // An identifier of 2^32 + 1 must read as a 64-bit integer, base64 spread over several lines
    // must join into one byte array, and character entities in a title must decode.
    const QVariantMap map = PlistCodec::decode(readFixture("foundation/card-macos.plist")).toMap();
    EXPECT_EQ(map["title"].toString(), "Groceries");
    EXPECT_EQ(map["identifier"].toLongLong(), 4294967297LL);
    EXPECT_EQ(map["negative"].toInt(), -12);
    EXPECT_DOUBLE_EQ(map["frame.origin.y"].toDouble(), -33.25);
    EXPECT_EQ(map["frame.size.width"].metaType().id(), QMetaType::Double);
    EXPECT_EQ(map["created"].toDateTime(), QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(map["preview"].toByteArray(),
              QByteArray("Hello, world! This is a wrapped base64 block that runs over more than one line."));
    // The value is compared as QVariant(false), so it must come back as a Bool and not merely as a
    // value that converts to false.
    EXPECT_EQ(map["hidden"], QVariant(false));
    const QVariantList objects = map["system.objects"].toList();
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].toMap()["title"].toString(), QString::fromUtf8("Caf\xc3\xa9 & cr\xc3\xa8me"));
}

TEST(PlistCodec, RefusesValuesWithoutPropertyListForm) {
    QByteArray out;
    QString error;
    // A QPoint has no property-list form, so encode returns false and gives a non-empty reason.
    EXPECT_FALSE(PlistCodec::encode(QVariantMap{{"p", QPoint(1, 2)}}, &out, PlistCodec::Format::Xml, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(PlistCodec::isPropertyListValue(QVariant()));
}

// Written a piece at a time, the XML is byte for byte the whole one, whatever the size of the pieces;
// a sink that refuses a piece stops the writing there.
TEST(PlistCodec, XmlWrittenInPiecesIsTheWholeXml) {
    // The 300 rows, each with text of 0 to 89 bytes, make a document far longer than the smaller
    // piece sizes, so the sink is called many times.
    QVariantList rows;
    for (int i = 0; i < 300; ++i)
        rows.append(
            QVariantMap{{"text", QByteArray(i % 90, char('a' + i % 26))}, {"uuid", QString::number(i)}});
    const QVariantMap dictionary = sampleOfEveryKind();
    const QVariantMap longOne{{"rows", rows}, {"every", dictionary}};
    for (const QVariant& value : {QVariant(dictionary), QVariant(longOne), QVariant(QVariantList{})}) {
        QByteArray whole;
        ASSERT_TRUE(PlistCodec::encode(value, &whole));
        for (const qsizetype piece : {1, 100, 4096, 1 << 20}) {
            QByteArray pieces;
            qsizetype largest = 0;
            const bool written = PlistCodec::encodeXml(
                value,
                [&](QByteArrayView bytes) {
                    largest = std::max(largest, bytes.size());
                    pieces.append(bytes);
                    return true;
                },
                nullptr, piece);
            EXPECT_TRUE(written);
            EXPECT_EQ(pieces, whole) << piece;
            // A piece outgrows its size only by the one value that did not fit.
            EXPECT_LE(largest, std::max<qsizetype>(piece, 64) + 4096) << piece;
        }
    }

    int taken = 0;
    QString error;
    // The sink accepts the first piece and refuses the second, so writing stops with exactly two
    // calls and the failure is reported through error.
    EXPECT_FALSE(PlistCodec::encodeXml(
        longOne, [&](QByteArrayView) { return ++taken < 2; }, &error, 1000));
    EXPECT_EQ(taken, 2);
    EXPECT_FALSE(error.isEmpty());
    // Streaming refuses a value without property-list form, just as encode does.
    EXPECT_FALSE(PlistCodec::encodeXml(
        QVariantMap{{"p", QPoint(1, 2)}}, [](QByteArrayView) { return true; }, &error));
}

// A part written before: its earlier XML when it has some, else its value; it notes where it went.
class RecordedPiece : public PlistCodec::Piece {
public:
    explicit RecordedPiece(QVariant value) : m_value(std::move(value)) {}
    // Offers the earlier bytes only when asked at the very depth they were written at, so a piece
    // asked at another depth has to be built again from value().
    QByteArrayView writtenXml(int depth) override {
        asked = depth;
        return depth == earlierDepth ? QByteArrayView(earlier) : QByteArrayView();
    }
    // made counts how often the codec had to build the value instead of copying earlier XML.
    QVariant value() override {
        ++made;
        return m_value;
    }
    // Records the byte offset and length the piece took in the output, and the depth it was
    // written at, so the test can cut its bytes out of the whole document.
    void placed(qint64 at, qint64 size, int atDepth) override {
        offset = at;
        length = size;
        depth = atDepth;
    }

    QByteArray earlier;
    int earlierDepth = -1;
    int asked = -1, made = 0, depth = -1;
    qint64 offset = -1, length = -1;

private:
    QVariant m_value;
};

// Pieces write what their values write; written again, a piece copies its bytes from the document it
// went into only at the depth it was written at, so an unchanged part is never made again, and the
// document is byte for byte the same, whole or in pieces of any size.
TEST(PlistCodec, PiecesCopyTheXmlTheyWereWrittenAs) {
    // Text lengths of i × 7 % 90 bytes vary the row sizes, and children use row(100 + i), so no
    // child's value matches a row's.
    const auto row = [](int i) {
        return QVariantMap{{"text", QByteArray(i * 7 % 90, char('a' + i % 26))},
                           {"uuid", QString::number(i)}};
    };
    QList<std::shared_ptr<RecordedPiece>> rows, children;
    QVariantList plainRows, pieceRows;
    for (int i = 0; i < 40; ++i) {
        QVariantMap plain = row(i);
        QVariantMap inner = plain;
        // Every fourth row holds a piece of its own.
        if (i % 4 == 0) {
            plain.insert("child", row(100 + i));
            children.append(std::make_shared<RecordedPiece>(row(100 + i)));
            // The plain row holds the child's value inline while the piece row holds a PiecePtr to
            // an equal value, so both documents should write identical XML.
            inner.insert("child", QVariant::fromValue(PlistCodec::PiecePtr(children.last())));
        }
        plainRows.append(plain);
        rows.append(std::make_shared<RecordedPiece>(inner));
        pieceRows.append(QVariant::fromValue(PlistCodec::PiecePtr(rows.last())));
    }
    const QList<std::shared_ptr<RecordedPiece>> all = rows + children;
    // With the list under a key of the top dictionary, row dictionaries are written at two tabs
    // and their children at three, which are the depths checked below.
    const auto document = [](const QVariant& list) { return QVariantMap{{"rows", list}, {"zz", 1}}; };
    QByteArray whole;
    ASSERT_TRUE(PlistCodec::encode(document(plainRows), &whole));
    QByteArray first;
    ASSERT_TRUE(PlistCodec::encode(document(pieceRows), &first));
    EXPECT_EQ(first, whole);
    for (const auto& piece : all) {
        // On this first write no piece has earlier bytes, so each builds its value exactly once
        // and is placed at the depth it was asked at.
        EXPECT_EQ(piece->made, 1);
        EXPECT_EQ(piece->depth, piece->asked);
        EXPECT_EQ(piece->depth, children.contains(piece) ? 3 : 2);
        // offset and length cut out exactly the piece's own lines, from its indented <dict> line
        // through its closing </dict> line.
        const QByteArray bytes = whole.mid(piece->offset, piece->length);
        EXPECT_TRUE(bytes.startsWith(QByteArray(piece->depth, '\t') + "<dict>\n")) << bytes.constData();
        EXPECT_TRUE(bytes.endsWith(QByteArray(piece->depth, '\t') + "</dict>\n")) << bytes.constData();
    }

    // The parts' bytes kept; one row changed (its old bytes dropped), one kept for another depth.
    for (const auto& piece : all) {
        // Each piece now holds exactly the bytes it produced, at the depth it produced them, as if
        // loaded from the earlier document.
        piece->earlier = whole.mid(piece->offset, piece->length);
        piece->earlierDepth = piece->depth;
        piece->made = 0;
    }
    plainRows[5] = QVariantMap{{"text", QByteArray("changed")}, {"uuid", "5"}};
    auto changed = std::make_shared<RecordedPiece>(plainRows[5]);
    pieceRows[5] = QVariant::fromValue(PlistCodec::PiecePtr(changed));
    // Row 5 now has a fresh piece with no earlier bytes, and row 7 claims its bytes were written
    // at depth 3, so when asked at depth 2 it has nothing to copy.
    rows[7]->earlierDepth = 3;
    ASSERT_TRUE(PlistCodec::encode(document(plainRows), &whole));
    for (const qsizetype size : {qsizetype(64), qsizetype(4096), qsizetype(1 << 20)}) {
        QByteArray written;
        EXPECT_TRUE(PlistCodec::encodeXml(
            document(pieceRows),
            [&](QByteArrayView bytes) {
                written.append(bytes);
                return true;
            },
            nullptr, size));
        EXPECT_EQ(written, whole) << size;
    }
    // There are three writes, at 64, 4096 and 1 MB, and the new row 5 is built once in each, which
    // gives 3.
    EXPECT_EQ(changed->made, 3);
    int made = 0;
    for (const auto& piece : all) made += piece->made;
    // The old row 5 piece has left the document and builds nothing, and every other kept piece
    // copies its bytes, so the sum over all pieces equals row 7's count alone.
    EXPECT_EQ(made, rows[7]->made) << "only the part kept for another depth is made again";
    EXPECT_EQ(rows[7]->made, 3);
    // The new row is written fresh: "changed" becomes base64 data, and the data lines share the
    // indentation of their <data> tags, one tab deeper than the dict.
    EXPECT_EQ(whole.mid(changed->offset, changed->length),
              "\t\t<dict>\n\t\t\t<key>text</key>\n\t\t\t<data>\n\t\t\tY2hhbmdlZA==\n\t\t\t</data>\n"
              "\t\t\t<key>uuid</key>\n\t\t\t<string>5</string>\n\t\t</dict>\n");

    // Only XML is written from pieces.
    QByteArray binary;
    EXPECT_FALSE(PlistCodec::encode(document(pieceRows), &binary, PlistCodec::Format::Binary));
}

TEST(PlistCodec, MalformedInputGivesCleanError) {
    QByteArray xml, binary;
    ASSERT_TRUE(PlistCodec::encode(sampleOfEveryKind(), &xml));
    ASSERT_TRUE(PlistCodec::encode(sampleOfEveryKind(), &binary, PlistCodec::Format::Binary));
    // Every truncation of both forms: a value or an error, never a crash.
    for (const QByteArray& whole : {xml, binary})
        for (qsizetype n = 0; n < whole.size(); n += 3) (void)PlistCodec::decode(whole.left(n));

    // Of the inputs below, only the claim about "garbage" is checked; every other decode merely
    // has to return.
    QString error;
    // The cases are empty input, text that is not XML, a key with no value, an integer with
    // trailing letters, invalid base64, an unparsable date, 100,000 nested arrays, and a binary
    // header followed by 64 0xff bytes.
    const QList<QByteArray> cases{"",
                                  "garbage",
                                  "<plist><dict><key>a</key></dict></plist>",
                                  "<plist><integer>12x</integer></plist>",
                                  "<plist><data>@@@</data></plist>",
                                  "<plist><date>not a date</date></plist>",
                                  QByteArray("<plist>") + QByteArray(100000, '[').replace("[", "<array>") +
                                      "</plist>",
                                  QByteArray("bplist00") + QByteArray(64, '\xff')};
    for (const QByteArray& bytes : cases) (void)PlistCodec::decode(bytes, &error);
    EXPECT_FALSE(PlistCodec::decode("garbage", &error).isValid());
    EXPECT_FALSE(error.isEmpty());

    // The fixed seed makes the noise the same on every run, so any crash it finds can be repeated.
    QRandomGenerator random(1234);
    for (int i = 0; i < 300; ++i) {
        // Each round makes between 1 and 399 random bytes, and odd rounds put the binary header in
        // front so that half the noise looks like a binary list.
        QByteArray noise(static_cast<qsizetype>(random.bounded(1, 400)), '\0');
        for (char& c : noise) c = static_cast<char>(random.bounded(256));
        if (i % 2) noise.prepend("bplist00");
        (void)PlistCodec::decode(noise);
        // flip bytes of a valid file too
        QByteArray damaged = (i % 3 ? xml : binary);
        for (int k = 0; k < 5; ++k)
            damaged[random.bounded(static_cast<int>(damaged.size()))] =
                static_cast<char>(random.bounded(256));
        (void)PlistCodec::decode(damaged);
    }
}

TEST(PlistCodec, ReplaysTheFuzzCorpus) {
    const QDir corpus(QStringLiteral(JOBSLATE_FIXTURES "/../fuzz/corpus/plist"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const QVariant value = PlistCodec::decode(file.readAll(), &error);
        // Each file must either decode or leave an explanation in error.
        EXPECT_TRUE(value.isValid() || !error.isEmpty()) << name.toStdString();
        if (!value.isValid()) continue;
        // What is read writes back in both forms (XML aside for a NUL), and stays put from then on.
        for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
            // once and twice are compared with each other, not with the corpus file, because the
            // file may be laid out differently from what this writer produces.
            QByteArray once, twice;
            if (!PlistCodec::encode(value, &once, format, &error)) {
                // The only refusal allowed is XML for a value that holds a NUL character, and the
                // error must say so.
                EXPECT_TRUE(format == PlistCodec::Format::Xml && error.contains("NUL")) << name.toStdString();
                continue;
            }
            EXPECT_TRUE(PlistCodec::encode(PlistCodec::decode(once), &twice, format)) << name.toStdString();
            EXPECT_EQ(twice, once) << name.toStdString();
        }
    }
}

TEST(PlistCodec, NulCharactersReadFromBinaryButNeverWrittenToXml) {
    // A NUL in XML text, whether written as a decimal or hexadecimal character reference or as a
    // raw byte, makes the whole document fail; a reference to character 10 still gives a newline.
    for (const char* xml :
         {"<plist><string>a&#0;b</string></plist>", "<plist><string>a&#x00;b</string></plist>"})
        EXPECT_FALSE(PlistCodec::decode(xml).isValid()) << xml;
    // The explicit length keeps the embedded NUL in the bytes, where a C string would stop.
    EXPECT_FALSE(PlistCodec::decode(QByteArray("<plist><string>a\0b</string></plist>", 34)).isValid());
    EXPECT_EQ(PlistCodec::decode("<plist><string>a&#10;b</string></plist>").toString(), "a\nb");

    // A binary list may hold a NUL in a string or a key: it reads whole and writes back to binary.
    const QVariantMap strings =
        PlistCodec::decode(readFixture("../fuzz/corpus/plist/nul-string.bplist")).toMap();
    EXPECT_EQ(strings,
              (QVariantMap{{"k", QString::fromUtf8("a\0b", 3)}, {"u", QString::fromUtf16(u"\u00e9\0", 2)}}));
    const QVariantMap keys = PlistCodec::decode(readFixture("../fuzz/corpus/plist/nul-key.bplist")).toMap();
    EXPECT_EQ(keys, (QVariantMap{{QString::fromUtf8("k\0", 2), QString("a")}}));
    for (const QVariantMap& map : {strings, keys}) {
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(map, &bytes, PlistCodec::Format::Binary));
        EXPECT_EQ(PlistCodec::decode(bytes).toMap(), map);
        // XML has no NUL character: refused rather than cut short.
        QString error;
        EXPECT_FALSE(PlistCodec::encode(map, &bytes, PlistCodec::Format::Xml, &error));
        EXPECT_TRUE(error.contains("NUL")) << error.toStdString();
    }
}

TEST(PlistCodec, BinaryListsAreCheckedBeforeParsing) {
    struct Case {
        const char* file;
        bool valid;
    };
    const Case cases[] = {
        {"deep-chain.bplist", false},         // deeper than the parser may go
        {"self-containing.bplist", false},    // an array that holds itself
        {"diamond.bplist", false},            // shared arrays that expand to 2^60 values
        {"shared-data-blowup.bplist", false}, // 16 KB of data shared 5,000 times: 80 MB written out
        {"shared-string.bplist", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlistCodec::decode(readFixture((QByteArray("../fuzz/corpus/plist/") + c.file).constData()))
                      .isValid(),
                  c.valid)
            << c.file;
    // A short string shared three times stays far below the expansion limit and reads as three
    // equal strings.
    EXPECT_EQ(PlistCodec::decode(readFixture("../fuzz/corpus/plist/shared-string.bplist")).toList(),
              (QVariantList{"abc", "abc", "abc"}));
    // A blob shared by many values counts at every use: 1,118 uses of 16 KB in a list of 19 KB give
    // 18 MB to read and write again, refused with a reason; a picture of 20 KB shown in 100 rows reads.
    struct Shared {
        int uses;
        int size;
        bool valid;
    };
    // 1,118 × 16 KB ≈ 18.3 MB is refused, while 40 × 16 KB = 655,360 bytes and 100 × 20 KB =
    // 2,048,000 bytes are read, so the expansion limit lies somewhere between about 2 MB and 18
    // MB.
    for (const Shared& c : {Shared{1118, 16384, false}, Shared{40, 16384, true}, Shared{100, 20480, true}}) {
        const QByteArray bytes = sharedBlobList(c.uses, c.size);
        QString error;
        const QVariantList list = PlistCodec::decode(bytes, &error).toList();
        // A refused list decodes to an invalid value, whose toList() is empty, hence a size of 0.
        EXPECT_EQ(list.size(), c.valid ? c.uses : 0) << c.uses << " uses in " << bytes.size() << " bytes";
        // The reason text "expand too far" must appear exactly when the list is refused.
        EXPECT_EQ(error.contains("expand too far"), !c.valid) << error.toStdString();
        if (c.valid) {
            EXPECT_EQ(list.first().toByteArray().size(), c.size);
            // Every use expands to the same bytes, so the last element equals the first.
            EXPECT_EQ(list.last(), list.first());
        }
    }
    // Nesting up to the limit still reads and writes, in both forms.
    const QVariant deep = nestedList(512);
    // 512 levels is the depth that TheDeepestAcceptedValueFitsASmallStack treats as the limit, and
    // both writers and readers must accept it.
    for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
        QByteArray bytes;
        ASSERT_TRUE(PlistCodec::encode(deep, &bytes, format));
        EXPECT_TRUE(PlistCodec::decode(bytes).isValid());
    }
}

TEST(PlistCodec, ValuesOfEveryRangeSurviveBothFormsExactly) {
    struct Case {
        const char* name;
        QVariant value;
        const char* xml;  // what the XML holds
        QVariant fromXml; // when XML holds less than the value (whole seconds)
    };
    // XML dates keep whole seconds only, so the two cases with milliseconds set fromXml to the
    // whole second below, even for 23:59:59.500 before 2001; binary keeps the milliseconds.
    const Case cases[] = {
        {"year 1", utc(1, 1, 1), "<date>0001-01-01T00:00:00Z</date>", {}},
        {"1900", utc(1900, 1, 1), "<date>1900-01-01T00:00:00Z</date>", {}},
        {"half a second before 2001", utc(1999, 12, 31, 23, 59, 59, 500), "<date>1999-12-31T23:59:59Z</date>",
         utc(1999, 12, 31, 23, 59, 59)},
        {"after 2001 with milliseconds", utc(2024, 2, 29, 23, 59, 58, 250),
         "<date>2024-02-29T23:59:58Z</date>", utc(2024, 2, 29, 23, 59, 58)},
        {"2100", utc(2100, 6, 30, 12), "<date>2100-06-30T12:00:00Z</date>", {}},
        {"9999", utc(9999, 12, 31, 23, 59, 59), "<date>9999-12-31T23:59:59Z</date>", {}},
        {"2^63", QVariant::fromValue(quint64(1) << 63), "<integer>9223372036854775808</integer>", {}},
        {"2^64-1",
         QVariant::fromValue(std::numeric_limits<quint64>::max()),
         "<integer>18446744073709551615</integer>",
         {}},
        {"-2^63",
         QVariant::fromValue(std::numeric_limits<qint64>::min()),
         "<integer>-9223372036854775808</integer>",
         {}},
        {"-1", -1, "<integer>-1</integer>", {}},
        {"2^32", QVariant::fromValue(qint64(1) << 32), "<integer>4294967296</integer>", {}},
        {"-0.0", -0.0, "<real>-0.0</real>", {}},
        {"0.0", 0.0, "<real>0.0</real>", {}},
        {"-infinity", -std::numeric_limits<double>::infinity(), "<real>-infinity</real>", {}},
        {"CR and CRLF", QString("a\r\nb\rc"), "<string>a&#13;\nb&#13;c</string>", {}},
    };
    for (const Case& c : cases) {
        for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
            const bool xml = format == PlistCodec::Format::Xml;
            // Binary keeps the full value, so fromXml replaces the expectation only in the XML
            // pass.
            const QVariant expected = xml && c.fromXml.isValid() ? c.fromXml : c.value;
            QByteArray bytes;
            QString error;
            // Each value is wrapped in a one-element list and read back with value(0), which gives
            // an invalid QVariant if decoding failed.
            ASSERT_TRUE(PlistCodec::encode(QVariantList{c.value}, &bytes, format, &error))
                << c.name << ": " << error.toStdString();
            if (xml) {
                EXPECT_TRUE(bytes.contains(c.xml)) << c.name << "\n" << bytes.constData();
            }
            const QVariant back = PlistCodec::decode(bytes, &error).toList().value(0);
            EXPECT_EQ(back, expected)
                << c.name << (xml ? " (XML) " : " (binary) ") << back.toString().toStdString();
            // The type is checked on its own, so 2^64-1 must come back as quint64, -2^63 as qint64
            // and -1 as int.
            EXPECT_EQ(back.metaType(), expected.metaType()) << c.name << back.metaType().name();
            if (expected.metaType().id() == QMetaType::Double) {
                // -0.0 == 0.0 is true for doubles, so only signbit tells the two zero cases apart.
                EXPECT_EQ(std::signbit(back.toDouble()), std::signbit(expected.toDouble())) << c.name;
            }
        }
    }
}

TEST(PlistCodec, DatesBeyondWhatBothFormsHoldAreRefusedByEveryReaderAndWriter) {
    // About 285 million years either side of 2001: the farthest dates both forms read and write.
    constexpr qint64 kEpoch = 978307200000LL, kRange = 9'000'000'000'000'000'000LL;
    for (const qint64 ms : {kEpoch + kRange, kEpoch - kRange}) {
        const QDateTime farthest = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
            QByteArray bytes;
            ASSERT_TRUE(PlistCodec::encode(farthest, &bytes, format)) << ms;
            EXPECT_EQ(PlistCodec::decode(bytes), QVariant(farthest)) << ms;
            QString error;
            // One second past either end must be refused by both writers with exactly this error
            // text.
            const QDateTime beyond = farthest.addSecs(ms > 0 ? 1 : -1);
            EXPECT_FALSE(PlistCodec::encode(beyond, &bytes, format, &error)) << ms;
            EXPECT_EQ(error, "date out of range");
        }
    }
    // Dates that QDateTime holds but a binary list does not: read from XML, they could not be
    // written as binary, or would be written as a list that reads back as nothing.
    for (const QByteArray& bytes :
         {readFixture("../fuzz/corpus/plist/date-max.xml"), readFixture("../fuzz/corpus/plist/date-min.xml"),
          QByteArray("<plist><date>285200648-01-01T00:00:00Z</date></plist>")}) {
        QString error;
        EXPECT_FALSE(PlistCodec::decode(bytes, &error).isValid()) << bytes.constData();
        EXPECT_EQ(error, "date out of range");
    }
}

TEST(PlistCodec, ReadsWhatOtherWritersWrite) {
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* name;
        QByteArray bytes;
        QVariant expected;
    };
    // Runs of tabs of every length up to 41, some with a space or line end inside, and trailing ones.
    QByteArray indented = header + "<array>";
    QVariantList indentedValues;
    for (int n = 0; n <= 41; ++n) {
        // Each line mixes a run of n tabs with a run of n / 2 tabs, and every fifth line has a
        // space, CR and LF between them. Thirty-five tabs then follow the closing tag, so
        // whitespace of any shape around values must be skipped.
        indented += "\n" + QByteArray(n, '\t') + (n % 5 == 0 ? " \t\r\n\t" : "") + QByteArray(n / 2, '\t') +
                    "<integer>" + QByteArray::number(n) + "</integer>";
        indentedValues.append(n);
    }
    indented += "</array></plist>" + QByteArray(35, '\t');
    // CR and CRLF in text read as LF, following XML line-end handling, but a CR written as a
    // character reference stays a CR. The 16-byte integers have their upper 8 bytes zero, so both
    // fit in a quint64 and lie above what a qint64 holds.
    const Case cases[] = {
        {"indentation of any length", indented, indentedValues},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf" + header + "<string>a</string></plist>", QString("a")},
        {"UTF-16 with a byte-order mark", utf16(header + "<string>caf\xc3\xa9</string></plist>"),
         QString::fromUtf8("caf\xc3\xa9")},
        {"CRLF and CR line ends", header + "<string>a\r\nb\rc\r</string></plist>", QString("a\nb\nc\n")},
        {"CR in CDATA", header + "<string><![CDATA[<a>\r\n]]></string></plist>", QString("<a>\n")},
        {"a referenced CR stays", header + "<string>a&#13;&#xD;</string></plist>", QString("a\r\r")},
        {"comment inside text", header + "<string>a<!-- </string> -->b</string></plist>", QString("ab")},
        {"2^64-1 in XML", header + "<integer>18446744073709551615</integer></plist>",
         QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"-2^63 in XML", header + "<integer> -9223372036854775808 </integer></plist>",
         QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {"year 1 in XML", header + "<date>0001-01-01T00:00:00Z</date></plist>", utc(1, 1, 1)},
        {"2^64-1 in 16 bytes", binaryOf("\x14" + QByteArray(8, '\0') + QByteArray(8, '\xff')),
         QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"2^63 in 16 bytes", binaryOf("\x14" + QByteArray(8, '\0') + "\x80" + QByteArray(7, '\0')),
         QVariant::fromValue(quint64(1) << 63)},
        {"-1 in 8 bytes", binaryOf("\x13" + QByteArray(8, '\xff')), -1},
        {"binary year 1", binaryOf("\x33" + bigEndianDouble(secondsSince2001(utc(1, 1, 1)))), utc(1, 1, 1)},
        {"binary 1999-12-31T23:59:59.5",
         binaryOf("\x33" + bigEndianDouble(secondsSince2001(utc(1999, 12, 31, 23, 59, 59, 500)))),
         utc(1999, 12, 31, 23, 59, 59, 500)},
        {"binary half a second before 2001", binaryOf("\x33" + bigEndianDouble(-0.5)),
         utc(2000, 12, 31, 23, 59, 59, 500)},
        {"binary 9999", binaryOf("\x33" + bigEndianDouble(secondsSince2001(utc(9999, 12, 31, 23, 59, 59)))),
         utc(9999, 12, 31, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        QString error;
        const QVariant value = PlistCodec::decode(c.bytes, &error);
        EXPECT_EQ(value, c.expected) << c.name << ": " << error.toStdString();
        EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.name;
    }
    EXPECT_TRUE(std::signbit(PlistCodec::decode(header + "<real>-0.0</real></plist>").toDouble()));
    // One past 2^64-1, one below -2^63, and February 30 must each make decoding fail, instead of
    // wrapping around or rolling into March.
    for (const QByteArray& bad : {header + "<integer>18446744073709551616</integer></plist>",
                                  header + "<integer>-9223372036854775809</integer></plist>",
                                  header + "<date>2024-02-30T00:00:00Z</date></plist>"})
        EXPECT_FALSE(PlistCodec::decode(bad).isValid()) << bad.constData();
}

// A binary date finer than a millisecond keeps its whole stored value through a load, an edit and a
// binary save; as a QDateTime it is the millisecond at or before it.
TEST(PlistCodec, BinaryDatesKeepTheirWholeValue) {
    // 123.000456 s after 2001 is 00:02:03 plus 456 microseconds; QDateTime keeps only
    // milliseconds, so it reads as 00:02:03.000.
    const double seconds = 123.000456;
    const QVariant read = PlistCodec::decode(binaryOf("\x33" + bigEndianDouble(seconds)));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.toDateTime(), utc(2001, 1, 1, 0, 2, 3, 0));
    QVariantMap card{{"due", read}, {"title", QString("before")}};
    card["title"] = QString("after");
    QByteArray binary;
    ASSERT_TRUE(PlistCodec::encode(card, &binary, PlistCodec::Format::Binary));
    // Only the title was edited, yet the binary save writes the exact stored double again, not its
    // millisecond value; the XML form holds whole seconds only.
    EXPECT_TRUE(binary.contains("\x33" + bigEndianDouble(seconds)));
    const QVariantMap back = PlistCodec::decode(binary).toMap();
    EXPECT_EQ(back.value("due"), read);
    EXPECT_EQ(back.value("title"), "after");
    const QByteArray xml = PlistCodec::toXml(card);
    EXPECT_TRUE(xml.contains("<date>2001-01-01T00:02:03Z</date>")) << xml.constData();
}

TEST(PlistCodec, WritesTheFormOfTheReferenceWriter) {
    QVariantMap sample = sampleOfEveryKind();
    // The reals include 0.1, 17.5 taken from a float, 1e16 and 1e17 beyond 2^53, the extremes
    // 1e300 and 1e-300, the smallest subnormal 5e-324, NaN and infinity, so every way of
    // formatting a number is compared with libplist.
    sample["reals"] = QVariantList{0.1,
                                   2.5,
                                   3.0,
                                   1e300,
                                   1e-300,
                                   double(17.5f),
                                   1e16,
                                   1e17,
                                   -1.5,
                                   5e-324,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()};
    // Every character XML escapes appears here, along with a tab and a "]]>" sequence; the key
    // k<&> also needs escaping and maps to an empty string.
    sample["escapes"] = QString("a<b>&c\"d'e\tf]]>");
    sample["k<&>"] = QString();
    // 68 and 2 × 60 characters; a whole line of 60 and one or two bytes padded on the next.
    sample["fullLines"] =
        QVariantList{QByteArray(51, 'z'), QByteArray(90, 'z'), QByteArray(46, 'w'), QByteArray(47, 'w')};
    QVariant deep = QVariantMap{{"data", QByteArray(200, 'x')}, {"short", QByteArray("abc")}};
    // Eleven levels of nesting, stored under data00 to data10, put the base64 at a deeper indent
    // each time, and the y blobs of 51 to 61 bytes vary the line lengths.
    for (int depth = 0; depth < 11; ++depth) {
        sample[QStringLiteral("data%1").arg(depth, 2, 10, QLatin1Char('0'))] = deep;
        deep = QVariantList{deep, QByteArray(51 + depth, 'y')};
    }
    plist_t reference = referenceNode(sample);
    QByteArray xml;
    ASSERT_TRUE(PlistCodec::encode(sample, &xml));
    EXPECT_EQ(xml, referenceXml(reference));
    // Written into room reserved ahead, too little, just enough or plenty, the bytes are the same.
    for (const qsizetype room : {qsizetype(16), xml.size() - 1, xml.size(), 4 * xml.size()}) {
        QByteArray reserved;
        // reserve only sets the capacity, so reserved is still empty and encode must give the same
        // bytes however much room it already has.
        reserved.reserve(room);
        ASSERT_TRUE(PlistCodec::encode(sample, &reserved));
        EXPECT_EQ(reserved, xml) << room;
    }
    // The reference reads our binary form as the same value.
    QByteArray binary;
    ASSERT_TRUE(PlistCodec::encode(sample, &binary, PlistCodec::Format::Binary));
    plist_t fromBinary = nullptr;
    plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &fromBinary);
    // fromBinary starts null, so if libplist builds no node from our binary form, this assertion
    // fails.
    ASSERT_NE(fromBinary, nullptr);
    // libplist's parse of our binary form, written as XML, must equal the XML we wrote, so the two
    // forms agree value for value.
    EXPECT_EQ(referenceXml(fromBinary), xml);
    plist_free(fromBinary);
    plist_free(reference);
}

TEST(PlistCodec, ADateReadsBackAsTheSameDayInEveryZone) {
    // TZ is saved here and restored at the end so later tests see the zone they started with;
    // tzset makes the C library read it again.
    const QByteArray savedZone = qgetenv("TZ");
    const QDate day(2026, 3, 15);
    // These zones lie far east and far west of UTC, where a local midnight falls on a different
    // UTC day, yet the date must still be written as midnight UTC of the same calendar date.
    for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles", "Pacific/Kiritimati", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
            QByteArray bytes;
            ASSERT_TRUE(PlistCodec::encode(QVariantMap{{"day", day}}, &bytes, format));
            if (format == PlistCodec::Format::Xml) {
                EXPECT_TRUE(bytes.contains("<date>2026-03-15T00:00:00Z</date>")) << zone;
            }
            EXPECT_EQ(PlistCodec::decode(bytes).toMap().value("day").toDate(), day) << zone;
        }
    }
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
}

TEST(PlistCodec, NestingIsMeasuredOnRealElements) {
    // Closing tags inside comments are no elements: the nesting is 200,000 deep and refused.
    QString error;
    // "<!--</-->" is a complete comment that holds "</", so each repeat opens one array, and all
    // 200,000 closing tags come after them.
    const QByteArray commented = "<plist>" + QByteArray("<array><!--</-->").repeated(200000) +
                                 QByteArray("</array>").repeated(200000) + "</plist>";
    EXPECT_FALSE(PlistCodec::decode(commented, &error).isValid());
    EXPECT_EQ(error, "nesting too deep");
    // Tags inside comments and text are no elements either: this list is one level deep.
    const QByteArray quoted = "<plist><array>" + QByteArray("<!--<array>-->").repeated(5000) +
                              "<string><![CDATA[" + QByteArray("<array>").repeated(5000) + "]]></string>" +
                              "<string>" + QByteArray("&lt;array>").repeated(5000) +
                              "</string></array></plist>";
    // Each string is 5,000 × 7 = 35,000 characters of literal "<array>" text.
    const QVariantList list = PlistCodec::decode(quoted, &error).toList();
    ASSERT_EQ(list.size(), 2) << error.toStdString();
    EXPECT_EQ(list[0].toString(), QString("<array>").repeated(5000));
    EXPECT_EQ(list[1].toString(), QString("<array>").repeated(5000));
}

TEST(PlistCodec, TheDeepestAcceptedValueFitsASmallStack) {
    // A depth of 512 is accepted and 513 is refused by each writer and reader.
    constexpr int kLimit = 512;
    for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(PlistCodec::encode(nestedList(kLimit + 1), &bytes, format, &error));
        EXPECT_EQ(error, "nesting too deep");
    }
    EXPECT_FALSE(PlistCodec::decode(nestedXml(kLimit + 1)).isValid());
    EXPECT_FALSE(PlistCodec::decode(nestedBinary(kLimit + 1)).isValid());
    EXPECT_TRUE(PlistCodec::decode(nestedBinary(kLimit)).isValid());

    // Decoding, encoding, copying and freeing the deepest value take far less than the 8 MB a
    // thread gets by default, also under the sanitizers.
    bool done = false;
    // Any check that fails inside the thread only returns early and leaves done false, and the
    // main thread then tests done.
    QThread* thread = QThread::create([&done] {
        for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
            QByteArray bytes;
            if (!PlistCodec::encode(nestedList(kLimit), &bytes, format)) return;
            const QVariant value = PlistCodec::decode(bytes);
            // Copying the value and then clearing the copy walks all 512 nested lists on the
            // thread's small stack.
            QVariant copy = value;
            copy = QVariant();
            if (value != nestedList(kLimit)) return;
        }
        if (!PlistCodec::decode(nestedXml(kLimit)).isValid()) return;
        done = true;
    });
    // The 2 MB stack is a quarter of the default, and it must hold the whole depth for every step.
    thread->setStackSize(2 * 1024 * 1024);
    thread->start();
    thread->wait();
    // wait returns only after the thread has finished, so done is settled before it is read.
    delete thread;
    EXPECT_TRUE(done);
}
