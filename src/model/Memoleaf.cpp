/*
 * Holds a rich-text card's text in two forms, a decoded AttributedString and its RTFD bytes, where
 * one is enough at a time. Decoding fills just the bytes, and GetText decodes them on first use.
 * SetText keeps the new text and drops the bytes, and EncodeData re-encodes only when the bytes
 * are empty. Text that cannot be decoded reads as empty, but its bytes stay, so a save writes them
 * back unchanged until a different text is set.
 */
#include "Memoleaf.h"

#include "foundation/Archiver.h"
#include "platform/Diagnostics.h"
#include "platform/text/RTFDCodec.h"

namespace {
const QString kText = QStringLiteral("text");
const QString kRichText = QStringLiteral("richText");
} // namespace

void TMemoleaf::Initialize() {
    TCard::Initialize();
    // Only a brand-new card starts as rich text; decoded or copied cards take the flag from the
    // archive or the source.
    if (!DidInitializeFromArchive() && !DidInitializeFromCopying()) m_richText = true;
    // A card with neither form gets an empty text, so GetText never decodes empty bytes.
    if (!m_text && m_rtfd.isEmpty()) m_text = AttributedString();
}

void TMemoleaf::CopyInstanceVariables(TObject* source) {
    TCard::CopyInstanceVariables(source);
    const auto* card = static_cast<const TMemoleaf*>(source);
    m_text = card->m_text;
    m_rtfd = card->m_rtfd;
    m_words[0] = card->m_words[0];
    m_words[1] = card->m_words[1];
    m_richText = card->m_richText;
}

void TMemoleaf::AddArchiveKeys(QSet<QString>& keys) const {
    TCard::AddArchiveKeys(keys);
    keys.unite({kText, kRichText});
}

void TMemoleaf::EncodeData(TArchiver* archiver) {
    TCard::EncodeData(archiver);
    // Bytes are made only when SetText dropped them or none were ever read; otherwise the bytes
    // are written as read, without a trip through the decoder.
    if (m_rtfd.isEmpty()) m_rtfd = RTFDCodec::write(GetText());
    archiver->SetDataValue(kText, m_rtfd);
    archiver->SetBooleanValue(kRichText, m_richText);
}

void TMemoleaf::DecodeData(TArchiver* archiver) {
    TCard::DecodeData(archiver);
    if (archiver->ContainsKey(kText)) {
        archiver->GetDataValue(kText, &m_rtfd);
        // Clearing the decoded text makes the next GetText decode the bytes just read.
        m_text.reset();
    }
    m_richText = archiver->GetBooleanValue(kRichText);
}

const AttributedString& TMemoleaf::GetText() const {
    if (!m_text) {
        QString error;
        std::optional<AttributedString> text = RTFDCodec::read(m_rtfd, &error);
        if (!text)
            Diagnostics::warning(QStringLiteral("The text of card ") + GetUUID() +
                                 QStringLiteral(" can't be read: ") + error);
        // Caching an empty text on failure logs the warning once per decode rather than on every
        // call.
        m_text = text.value_or(AttributedString());
    }
    return *m_text;
}

void TMemoleaf::SetText(const AttributedString& text) {
    // The text it holds, handed back (a view drawn or marked again), is no change.
    if (text == GetText()) return;
    m_text = text;
    // Emptying the bytes is what makes EncodeData encode the new text.
    m_rtfd.clear();
    SetModified(true);
}

void TMemoleaf::SetText(const QString& text) {
    SetText(AttributedString(text));
}

void TMemoleaf::SetRichText(bool richText) {
    if (richText == m_richText) return;
    m_richText = richText;
    SetModified(true);
}
