// libFuzzer harness: the property-list reader takes any bytes and gives a value or a clean error,
// and what it reads writes back: reading what was written and writing it again gives the same bytes,
// whole or in pieces, and with its dictionaries standing in pieces that copy the XML they were written
// as the time before.
#include "platform/PlistCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A dictionary that copies its earlier XML when written at the same depth again.
class Kept : public PlistCodec::Piece {
public:
    explicit Kept(QVariant value) : m_value(std::move(value)) {}
    QByteArrayView writtenXml(int depth) override {
        return depth == m_depth ? QByteArrayView(m_earlier) : QByteArrayView();
    }
    QVariant value() override { return m_value; }
    void placed(qint64 offset, qint64 length, int depth) override {
        m_offset = offset;
        m_length = length;
        m_depth = depth;
    }
    // The bytes it took in document, to copy next time.
    void keep(const QByteArray& document) { m_earlier = document.mid(m_offset, m_length); }

private:
    QVariant m_value;
    QByteArray m_earlier;
    qint64 m_offset = 0, m_length = 0;
    int m_depth = -1;
};

// The value with every dictionary below the top standing in a piece.
QVariant inPieces(const QVariant& value, std::vector<std::shared_ptr<Kept>>& pieces, bool top = true) {
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list) element = inPieces(element, pieces, false);
        return list;
    }
    if (value.typeId() != QMetaType::QVariantMap) return value;
    QVariantMap map = value.toMap();
    for (QVariant& element : map) element = inPieces(element, pieces, false);
    if (top) return map;
    pieces.push_back(std::make_shared<Kept>(map));
    return QVariant::fromValue(PlistCodec::PiecePtr(pieces.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QVariant value = PlistCodec::decode(bytes);
    if (!value.isValid()) return 0;
    for (auto format : {PlistCodec::Format::Xml, PlistCodec::Format::Binary}) {
        QByteArray once, twice;
        if (!PlistCodec::encode(value, &once, format)) {
            if (format == PlistCodec::Format::Binary) __builtin_trap();
            continue; // XML refuses a NUL character
        }
        if (!PlistCodec::encode(PlistCodec::decode(once), &twice, format) || twice != once) __builtin_trap();
        if (format != PlistCodec::Format::Xml) continue;
        // Written in pieces, the XML is the same bytes.
        QByteArray pieces;
        const auto sink = [&pieces](QByteArrayView piece) {
            pieces.append(piece);
            return true;
        };
        if (!PlistCodec::encodeXml(value, sink, nullptr, 64) || pieces != once) __builtin_trap();
        // So it is with its dictionaries made when written, and copied from that writing the next time.
        std::vector<std::shared_ptr<Kept>> kept;
        const QVariant standing = inPieces(value, kept);
        QByteArray made;
        if (!PlistCodec::encode(standing, &made) || made != once) __builtin_trap();
        for (const auto& piece : kept) piece->keep(made);
        pieces.clear();
        if (!PlistCodec::encodeXml(standing, sink, nullptr, 64) || pieces != once) __builtin_trap();
    }
    return 0;
}
