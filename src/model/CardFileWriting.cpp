#include "CardFileWriting.h"

#include "CardItems.h"
#include "Task.h"
#include "platform/PlistCodec.h"

#include <limits>

namespace {

quint32 g_lastWrite = 0;
quint64 g_rowsEncoded = 0;
quint64 g_rowsCopied = 0;

// Whether bytes are a dictionary's XML written at the depth, by its first and last lines: a row moved
// to another depth since is encoded there anew (its data's lines are as wide as their depth allows).
bool isDictionaryAt(QByteArrayView bytes, int depth) {
    const qsizetype indent = depth;
    if (bytes.size() < indent + 8 || !bytes.endsWith("</dict>\n")) return false;
    for (qsizetype i = 0; i < indent; ++i)
        if (bytes[i] != '\t') return false;
    return bytes.sliced(indent).startsWith("<dict>\n");
}

} // namespace

struct CardFileWriting::State {
    QByteArray previous;
    quint32 previousWrite = 0;
    quint32 number = 0;
    // Rows encoded so far that hold an embedded card or left work for the next encoding (an event the
    // store refused): a row below which the count grew is not copied later.
    quint64 encodeAgain = 0;
    // For the archives of the rows encoded; null once the writing is over.
    TArchiveStandIn* standIn = nullptr;
};

// A row of the card: its XML from the previous write when it can be copied, else its archive.
class CardFileWriting::RowPiece : public PlistCodec::Piece {
public:
    RowPiece(TCardItem* row, std::shared_ptr<State> state)
        : m_row(Ref<TCardItem>::retain(row)), m_state(std::move(state)) {}

    QByteArrayView writtenXml(int depth) override {
        const TCardItem::WrittenXml& written = m_row->GetWrittenXml();
        const QByteArray& previous = m_state->previous;
        if (written.write == 0 || written.write != m_state->previousWrite ||
            qint64(written.offset) + qint64(written.length) > previous.size())
            return {};
        const QByteArrayView bytes(previous.constData() + written.offset, written.length);
        if (!isDictionaryAt(bytes, depth)) return {};
        m_copied = true;
        ++g_rowsCopied;
        return bytes;
    }

    QVariant value() override {
        m_encodeAgainBefore = m_state->encodeAgain;
        if (m_row->IsMember(TCardAttachment::StaticClass())) ++m_state->encodeAgain;
        ++g_rowsEncoded;
        TArchiver* archive = m_row->CopyArchive(m_state->standIn);
        const QVariant stored = archive->SharedValue();
        archive->Release();
        // A task whose event could not be saved tries again at the next save.
        if (m_row->IsMember(TTask::StaticClass()) && static_cast<TTask*>(m_row.get())->EventWaitsToBeSaved())
            ++m_state->encodeAgain;
        return stored;
    }

    void placed(qint64 offset, qint64 length, int) override {
        constexpr qint64 kLimit = std::numeric_limits<quint32>::max();
        const bool encodeAgain = !m_copied && m_state->encodeAgain != m_encodeAgainBefore;
        if (encodeAgain || offset < 0 || length <= 0 || offset + length > kLimit)
            m_row->SetWrittenXml({});
        else
            m_row->SetWrittenXml({m_state->number, quint32(offset), quint32(length)});
    }

private:
    Ref<TCardItem> m_row;
    std::shared_ptr<State> m_state;
    bool m_copied = false;
    quint64 m_encodeAgainBefore = 0;
};

CardFileWriting::CardFileWriting(QByteArray previous, quint32 previousWrite)
    : m_state(std::make_shared<State>()) {
    m_state->previous = std::move(previous);
    m_state->previousWrite = m_state->previous.isEmpty() ? 0 : previousWrite;
    // 0 stands for no write.
    if (++g_lastWrite == 0) ++g_lastWrite;
    m_state->number = g_lastWrite;
    m_state->standIn = this;
}

CardFileWriting::~CardFileWriting() {
    m_state->standIn = nullptr;
    m_state->previous.clear();
    m_state->previousWrite = 0;
}

quint32 CardFileWriting::Number() const {
    return m_state->number;
}

QVariant CardFileWriting::StandInFor(TObject* object) {
    if (!object->IsMember(TCardItem::StaticClass())) return {};
    return QVariant::fromValue(
        PlistCodec::PiecePtr(std::make_shared<RowPiece>(static_cast<TCardItem*>(object), m_state)));
}

quint64 CardFileWriting::RowsEncoded() {
    return g_rowsEncoded;
}

quint64 CardFileWriting::RowsCopied() {
    return g_rowsCopied;
}
