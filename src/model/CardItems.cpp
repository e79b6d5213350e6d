/*
 * Implements the rows of a card's list and how each one is archived. TCardItem holds notes, a uuid
 * and optional columns, and keeps archive keys it does not know so they are written back. Its
 * subclasses add RTFD text, pictures kept as their encoded bytes, URL and file links, image rows
 * and embedded cards. Every change goes through SetModified. That clears the written-XML write
 * number on the row and each row above it, so CardFileWriting encodes them again instead of
 * copying them. It then marks the owning card modified. DecodeData lets the base class read first,
 * and EncodeData restores kept keys before writing the row's own values.
 */
#include "CardItems.h"

#include "Globals.h"
#include "ModelContracts.h"
#include "Preferences.h"
#include "foundation/Archiver.h"
#include "foundation/NSObjectWrapper.h"
#include "platform/Diagnostics.h"
#include "platform/ImageReading.h"
#include "platform/UserDefaults.h"
#include "platform/text/RTFDCodec.h"
#include "utilities/CGImages.h"
#include "utilities/StringPathUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>

namespace {

// Archive keys of the row classes; the image size is stored as two keys, kImageSize with ".width"
// and ".height" appended.
const QString kNotes = QStringLiteral("notes");
const QString kUUID = QStringLiteral("uuid");
const QString kColumns = QStringLiteral("columns");
const QString kText = QStringLiteral("text");
const QString kImage = QStringLiteral("image");
const QString kImageSize = QStringLiteral("imageSize");
const QString kURL = QStringLiteral("url");
const QString kPath = QStringLiteral("path");
const QString kCard = QStringLiteral("card");

// Maps an item class name to the name of its row view class. It is a function-local static, so it
// exists before any registration call, and it is filled only by RegisterViewRepresentationClass.
QHash<QString, QString>& viewClasses() {
    static QHash<QString, QString> registry;
    return registry;
}

// A font sized in pixels gives a negative pointSizeF, which is stored as 0.
TextAttributes fontAttributes(const QFont& font) {
    TextAttributes attributes;
    attributes.font.name = font.family();
    attributes.font.pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 0;
    attributes.font.bold = font.bold();
    attributes.font.italic = font.italic();
    return attributes;
}

} // namespace

// TCardItem

void TCardItem::Initialize() {
    TTreeNode::Initialize();
    // Only an empty uuid is replaced, so a uuid the row already holds is kept.
    if (m_uuid.isEmpty()) m_uuid.set(NewUUIDString());
    SetMaintainCocoaObject(true);
}

void TCardItem::Deallocate() {
    m_columns = {};
    TTreeNode::Deallocate();
}

// The copy gets a fresh uuid and deep copies of the columns, and no view or owning card, so it
// never shares identity or display with its source.
void TCardItem::CopyInstanceVariables(TObject* source) {
    TTreeNode::CopyInstanceVariables(source);
    const auto* item = static_cast<const TCardItem*>(source);
    m_notes = item->m_notes;
    m_columns = item->m_columns
                    ? Ref<TObjectArray>::adopt(static_cast<TObjectArray*>(item->m_columns->Copy()))
                    : Ref<TObjectArray>();
    // The kept keys travel with the copy, so the copy writes back what the source had read but did
    // not understand.
    m_kept = item->m_kept;
    m_columnsUnstored = item->m_columnsUnstored;
    m_uuid.set(NewUUIDString());
    m_viewRepresentation = nullptr;
    m_owningCard = nullptr;
}

// These are the keys this class reads itself; m_kept.take treats any other key in the archive as
// one to keep and write back.
void TCardItem::AddArchiveKeys(QSet<QString>& keys) const {
    keys.unite({TArchiver::kClassKey, TArchiver::kObjectPropertiesKey, QStringLiteral("children"),
                QStringLiteral("expanded"), kNotes, kUUID, kColumns});
}

void TCardItem::EncodeData(TArchiver* archiver) {
    // Kept keys go in first, so the row's own values set below are the ones the archive ends with.
    m_kept.restore(archiver);
    TTreeNode::EncodeData(archiver);
    if (m_notes.isEmpty())
        archiver->Remove(kNotes);
    else
        archiver->SetValue(kNotes, m_notes);
    archiver->SetValue(kUUID, m_uuid.text());
    // Columns are written when there are some, or when the file held the key. A row read without
    // "columns" that still has none writes no key; a row read with an empty list writes it back.
    if ((m_columns && m_columns->Count() > 0) || !m_columnsUnstored)
        TObjectArray::ArchiveOrEmpty(m_columns.get(), archiver, kColumns);
}

void TCardItem::DecodeData(TArchiver* archiver) {
    TTreeNode::DecodeData(archiver);
    // Children that are not card items are dropped from the decoded tree.
    DropChildrenNotOf(this, TCardItem::StaticClass());
    m_kept.take(
        archiver, GetClass(), [this](QSet<QString>& keys) { AddArchiveKeys(keys); },
        [this](QSet<QString>& keys) { AddExactArchiveKeys(keys); });
    m_notes = archiver->GetStringValue(kNotes);
    m_uuid.set(archiver->GetStringValue(kUUID));
    // Records whether the key was present, so EncodeData writes it back only when it was there or
    // columns were added.
    m_columnsUnstored = !archiver->ContainsKey(kColumns);
    if (!m_columnsUnstored) {
        // A decoded object that is not an array is released and discarded, leaving the row without
        // columns.
        TObject* columns = AllocateFromArchive(archiver, kColumns, nullptr);
        if (columns && columns->IsMember(TObjectArray::StaticClass()))
            m_columns = Ref<TObjectArray>::adopt(static_cast<TObjectArray*>(columns));
        else if (columns)
            columns->Release();
        // Held as none while empty: rows rarely have columns.
        if (TObjectArray::IsPlainEmpty(m_columns.get(), archiver, kColumns)) m_columns = {};
    }
}

// A change to the children or to the expanded state is a change to the file, so it marks the row
// and its card.
void TCardItem::HandleChildrenChanged() {
    TTreeNode::HandleChildrenChanged();
    SetModified(true);
}

void TCardItem::HandleExpandStateChanged() {
    TTreeNode::HandleExpandStateChanged();
    SetModified(true);
}

// A null column is ignored. The array is created on first use, and the column is stored as a raw
// pointer value.
void TCardItem::AddColumn(TCardColumn* column) {
    if (!column) return;
    if (!m_columns) m_columns = Ref<TObjectArray>::adopt(TObjectArray::Create());
    m_columns->AppendValue(static_cast<const void*>(column));
    SetModified(true);
}

void TCardItem::RemoveColumn(TCardColumn* column) {
    if (!m_columns) return;
    m_columns->RemoveValue(static_cast<const void*>(column));
    SetModified(true);
}

// An index out of range is ignored and marks nothing.
void TCardItem::RemoveColumn(qint64 index) {
    if (!m_columns || index < 0 || index >= m_columns->Count()) return;
    m_columns->RemoveValue(index);
    SetModified(true);
}

void TCardItem::RemoveAllColumns() {
    if (!m_columns) return;
    m_columns->RemoveAllValues();
    SetModified(true);
}

// The row view's card wins. Otherwise the root row's owning card is used, and the result is null
// when the root is not a card item or has no card.
TCard* TCardItem::GetCard() const {
    if (m_viewRepresentation)
        if (TCard* card = m_viewRepresentation->card()) return card;
    // Without a row view, through the tree: the root row knows its list card, an embedding row its card.
    const TTreeNode* node = this;
    while (node->GetParent()) node = node->GetParent();
    if (node->IsMember(TCardItem::StaticClass())) return static_cast<const TCardItem*>(node)->m_owningCard;
    return nullptr;
}

// Only a true value clears the written marks; the value itself is passed on to the card either
// way.
void TCardItem::SetModified(bool modified) {
    if (modified) MarkUnwritten();
    if (TCard* card = GetCard()) card->SetModified(modified);
}

// Walks up through parents that are card items and sets each one's write number to 0. For example,
// an edit to a row two levels deep clears three rows, so none of them is copied from the previous
// file.
void TCardItem::MarkUnwritten() {
    for (TTreeNode* node = this; node && node->IsMember(TCardItem::StaticClass()); node = node->GetParent())
        static_cast<TCardItem*>(node)->m_written.write = 0;
}

// Marks the row only when the notes really change.
void TCardItem::SetNotes(const QString& notes) {
    const bool changed = notes != m_notes;
    m_notes = notes;
    if (changed) SetModified(true);
}

// A null class is ignored; registering the same class name again replaces the earlier view class.
void TCardItem::RegisterViewRepresentationClass(TObjectClass itemClass, const QString& viewClass) {
    if (itemClass) viewClasses().insert(QString::fromLatin1(itemClass->name), viewClass);
}

// Gives an empty string when no view class is registered for the row's class.
QString TCardItem::GetViewRepresentationClass() const {
    return viewClasses().value(ClassName());
}

QString TCardItem::GetViewRepresentationClass(TObjectClass itemClass) {
    return itemClass ? viewClasses().value(QString::fromLatin1(itemClass->name)) : QString();
}

// TTextItem

TTextItem* TTextItem::Create(const QString& text) {
    return CreateWithText<TTextItem>(text);
}

TTextItem* TTextItem::Create(const AttributedString& text) {
    return CreateWithText<TTextItem>(text);
}

// The live text is copied into its own AttributedString, so edits to the copy never reach the
// source.
void TTextItem::CopyInstanceVariables(TObject* source) {
    TCardItem::CopyInstanceVariables(source);
    const auto* item = static_cast<const TTextItem*>(source);
    m_text = item->m_text ? std::make_unique<AttributedString>(*item->m_text) : nullptr;
    m_rtfd = item->m_rtfd;
}

void TTextItem::AddArchiveKeys(QSet<QString>& keys) const {
    TCardItem::AddArchiveKeys(keys);
    keys.insert(kText);
}

void TTextItem::EncodeData(TArchiver* archiver) {
    TCardItem::EncodeData(archiver);
    // Once written, the bytes are what the row holds.
    if (m_text) {
        m_rtfd.set(RTFDCodec::write(*m_text));
        m_text.reset();
        m_unreadable = false;
    }
    // Empty bytes write no "text" key.
    if (!m_rtfd.isEmpty()) archiver->SetDataValue(kText, m_rtfd.bytes());
}

void TTextItem::DecodeData(TArchiver* archiver) {
    TCardItem::DecodeData(archiver);
    // Without the key, the row keeps the text it had. A value that is not data is recorded as a
    // loss and then read as data.
    if (archiver->ContainsKey(kText)) {
        if (!archiver->IsDataValue(kText))
            TArchiveLosses::Note(QStringLiteral("a row's text that is no data"));
        QByteArray bytes;
        archiver->GetDataValue(kText, &bytes);
        // Held apart from the file's parsed values, whose memory can then go back to the system whole.
        m_rtfd.set(bytes);
        m_text.reset();
        m_unreadable = false;
    }
}

// Unreadable bytes give empty text here, not an error.
AttributedString TTextItem::GetText() const {
    return ReadText().value_or(AttributedString());
}

// Live text wins. Empty bytes give empty text rather than nullopt. Otherwise the bytes are decoded
// again on each call, and each decode is counted in s_decodeCount. The result is nullopt only when
// the bytes cannot be read.
std::optional<AttributedString> TTextItem::ReadText() const {
    if (m_text) return *m_text;
    if (m_rtfd.isEmpty()) return AttributedString();
    QString error;
    std::optional<AttributedString> text = RTFDCodec::read(m_rtfd.bytes(), &error);
    ++s_decodeCount;
    // Unreadable bytes stay as they are and are written back until the text is changed.
    if (!text && !m_unreadable) {
        m_unreadable = true;
        Diagnostics::warning(QStringLiteral("The text of row ") + GetUUID() +
                             QStringLiteral(" can't be read: ") + error);
    }
    return text;
}

// Replaces the bytes with live text without marking the row; SetText marks it.
void TTextItem::StoreText(const AttributedString& text) {
    if (m_text)
        *m_text = text;
    else
        m_text = std::make_unique<AttributedString>(text);
    m_rtfd.clear();
    m_unreadable = false;
}

// Leaves the row with no text at all, neither live nor as bytes.
void TTextItem::DropText() {
    m_text.reset();
    m_rtfd.clear();
    m_unreadable = false;
}

// Plain text takes the attributes of the default font.
void TTextItem::StorePlainText(const QString& text) {
    StoreText(AttributedString(text, fontAttributes(GetDefaultFont())));
}

void TTextItem::SetText(const AttributedString& text) {
    StoreText(text);
    SetModified(true);
}

void TTextItem::SetText(const QString& text) {
    StorePlainText(text);
    SetModified(true);
}

// The list font from the preferences, else the system's general font.
QFont TTextItem::GetDefaultFont() const {
    return UserDefaultsUtilities::fontForKey(NSPrefs(), kPreferenceKeyListFont)
        .value_or(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void TTextItem::Show() const {
    Diagnostics::line(GetPlainText() + QStringLiteral("(") + GetDebugString() + QStringLiteral(")"));
}

// TImageAndTextItem

void TImageAndTextItem::Initialize() {
    TTextItem::Initialize();
    // Only new rows get the 16 by 16 default size; archived and copied rows keep the size they
    // carry.
    if (!DidInitializeFromArchive() && !DidInitializeFromCopying()) m_imageSize = QSizeF(16, 16);
}

void TImageAndTextItem::Deallocate() {
    m_image = QImage();
    m_imageData.clear();
    TTextItem::Deallocate();
}

void TImageAndTextItem::CopyInstanceVariables(TObject* source) {
    TTextItem::CopyInstanceVariables(source);
    const auto* item = static_cast<const TImageAndTextItem*>(source);
    m_image = item->m_image;
    m_imageData = item->m_imageData;
    m_imageSize = item->m_imageSize;
    m_pixelSize = item->m_pixelSize;
}

void TImageAndTextItem::AddArchiveKeys(QSet<QString>& keys) const {
    TTextItem::AddArchiveKeys(keys);
    keys.unite({kImage, kImageSize + QStringLiteral(".width"), kImageSize + QStringLiteral(".height")});
}

void TImageAndTextItem::AddExactArchiveKeys(QSet<QString>& keys) const {
    keys.unite({kImageSize + QStringLiteral(".width"), kImageSize + QStringLiteral(".height")});
}

void TImageAndTextItem::EncodeData(TArchiver* archiver) {
    TTextItem::EncodeData(archiver);
    // Bytes as read are written unchanged, whether or not they decode, so an image that was never
    // replaced is never re-encoded.
    if (!m_imageData.isEmpty())
        archiver->SetDataValue(kImage, m_imageData);
    else if (!m_image.isNull())
        archiver->SetImageValue(kImage, m_image);
    // The size goes out through Kept, which handles its exact keys.
    Kept().writeSize(archiver, kImageSize, m_imageSize);
}

void TImageAndTextItem::DecodeData(TArchiver* archiver) {
    TTextItem::DecodeData(archiver);
    // Kept as read, decodable here or not; decoded when shown.
    m_image = QImage();
    m_imageData.clear();
    m_pixelSize = QSize();
    if (archiver->ContainsKey(kImage)) archiver->GetDataValue(kImage, &m_imageData);
    m_imageSize = archiver->GetSizeValue(kImageSize);
}

namespace {

// Decodes at most kMaximumDecodedBytes; within bound when it is valid. Only JPEG scales while
// decoding; any other format decodes whole before scaling, so is held to the limit at its full size.
QImage decodePicture(const QByteArray& bytes, const QSize& bound) {
    // Reads the picture from memory through QImageReader, after ImageReading::prepare sets up the
    // reader.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ImageReading::prepare(reader);
    // The allocation limit is given in whole megabytes, so the limit is rounded down to whole MiB.
    reader.setAllocationLimit(int(TImageAndTextItem::kMaximumDecodedBytes / (1024 * 1024)));
    const QSize size = reader.size();
    QSize target = size;
    if (size.isValid() && bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        target = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const auto bytesOf = [](const QSize& s) { return qint64(s.width()) * s.height() * 4; };
    const bool scalesWhileDecoding = reader.format() == "jpeg";
    // At 4 bytes a pixel, a 400 by 200 PNG going into a 100 by 100 bound is checked at its full
    // size of 320000 bytes; a JPEG of that size is checked at its 100 by 50 target, 20000 bytes.
    if (size.isValid() &&
        bytesOf(scalesWhileDecoding ? target : size) > TImageAndTextItem::kMaximumDecodedBytes)
        return {};
    if (target != size) reader.setScaledSize(target);
    // A format that tells no size ahead is held to the allocation limit.
    QImage image = reader.read();
    // Checked again after decoding for formats whose size was not known beforehand.
    if (bytesOf(image.size()) > TImageAndTextItem::kMaximumDecodedBytes) return {};
    // A picture of unknown size is decoded whole and only then scaled into the bound.
    if (!size.isValid() && bound.isValid() &&
        (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage TImageAndTextItem::GetImage() const {
    return GetImage(QSize());
}

// A held image is returned unchanged when it fits the bound or no bound is given; otherwise a
// scaled copy is returned and the held image stays as it was. Held bytes are decoded again on each
// call, and nothing is cached.
QImage TImageAndTextItem::GetImage(const QSize& bound) const {
    if (!m_image.isNull()) {
        if (!bound.isValid() || (m_image.width() <= bound.width() && m_image.height() <= bound.height()))
            return m_image;
        return m_image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (m_imageData.isEmpty()) return {};
    return decodePicture(m_imageData, bound);
}

// Reads only the image header and caches the answer. An unreadable header is cached as 0 by 0, so
// it is not read again, and it is returned as an invalid size.
QSize TImageAndTextItem::GetImagePixelSize() const {
    if (!m_image.isNull()) return m_image.size();
    if (!m_pixelSize.isValid() && !m_imageData.isEmpty()) {
        QBuffer buffer;
        buffer.setData(m_imageData);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        ImageReading::prepare(reader);
        m_pixelSize = reader.size();
        if (!m_pixelSize.isValid()) m_pixelSize = QSize(0, 0);
    }
    return m_pixelSize.isValid() ? m_pixelSize : QSize();
}

// Dropping the bytes makes EncodeData write the new image instead of the old file bytes.
void TImageAndTextItem::SetImage(const QImage& image) {
    m_image = image;
    m_imageData.clear();
    m_pixelSize = QSize();
    SetModified(true);
}

void TImageAndTextItem::SetImageSize(const QSizeF& size) {
    m_imageSize = size;
    SetModified(true);
}

// TURLAttachment

TURLAttachment* TURLAttachment::Create(const QUrl& url) {
    // The URL is set before Initialize, because Initialize turns it into the row's text.
    TURLAttachment* item = Allocate();
    item->m_url = url;
    item->Initialize();
    return item;
}

void TURLAttachment::Initialize() {
    TAttachment::Initialize();
    // Only a new row takes its URL as its text; archived and copied rows keep their own text.
    if (!DidInitializeFromArchive() && !DidInitializeFromCopying())
        StorePlainText(m_url.toString(QUrl::FullyEncoded));
}

void TURLAttachment::CopyInstanceVariables(TObject* source) {
    TAttachment::CopyInstanceVariables(source);
    m_url = static_cast<const TURLAttachment*>(source)->m_url;
}

void TURLAttachment::AddArchiveKeys(QSet<QString>& keys) const {
    TAttachment::AddArchiveKeys(keys);
    keys.insert(kURL);
}

void TURLAttachment::EncodeData(TArchiver* archiver) {
    TAttachment::EncodeData(archiver);
    archiver->SetValue(kURL, m_url.toString(QUrl::FullyEncoded));
}

void TURLAttachment::DecodeData(TArchiver* archiver) {
    TAttachment::DecodeData(archiver);
    if (archiver->ContainsKey(kURL)) m_url = QUrl(archiver->GetStringValue(kURL), QUrl::StrictMode);
}

void TURLAttachment::SetURL(const QUrl& url) {
    m_url = url;
    SetModified(true);
}

// TFileAttachment

TFileAttachment* TFileAttachment::Create(const QString& path) {
    TFileAttachment* item = Allocate();
    item->m_url = StringPathUtilities::fileURL(path);
    item->Initialize();
    return item;
}

void TFileAttachment::Initialize() {
    TURLAttachment::Initialize();
    if (!DidInitializeFromArchive() && !DidInitializeFromCopying())
        StorePlainText(StringPathUtilities::displayName(GetPath()));
}

void TFileAttachment::AddArchiveKeys(QSet<QString>& keys) const {
    TURLAttachment::AddArchiveKeys(keys);
    keys.insert(kPath);
}

void TFileAttachment::EncodeData(TArchiver* archiver) {
    TURLAttachment::EncodeData(archiver);
    // A file row stores a path instead of a URL, so the URL written by the base class is removed
    // and the path is stored with the home folder abbreviated to a tilde.
    archiver->Remove(kURL);
    const QString path = GetPath();
    if (path.isEmpty())
        archiver->Remove(kPath);
    else
        archiver->SetValue(kPath, StringPathUtilities::stringByAbbreviatingWithTildeInPath(path));
}

void TFileAttachment::DecodeData(TArchiver* archiver) {
    TURLAttachment::DecodeData(archiver);
    // Any URL decoded by the base class is discarded; without a path, the URL stays empty.
    m_url = QUrl();
    const QString path = StringPathUtilities::stringByExpandingTildeInPath(archiver->GetStringValue(kPath));
    if (!path.isEmpty()) m_url = StringPathUtilities::fileURL(path);
}

void TFileAttachment::SetPath(const QString& path) {
    // Goes through SetURL, so the row is marked modified.
    SetURL(StringPathUtilities::fileURL(path));
}

// TImageAttachment

TImageAttachment* TImageAttachment::Create(const QImage& image) {
    TImageAttachment* item = Allocate();
    item->m_image = image;
    item->Initialize();
    return item;
}

void TImageAttachment::Initialize() {
    TAttachment::Initialize();
    // An image row has no text; any text it has is dropped here without marking the row.
    if (!GetText().isEmpty()) StoreText(AttributedString());
    // A stored size stays as it was stored (a picture of twice its size in pixels is shown at it);
    // without one, the picture's own size.
    const bool keepsSize =
        (DidInitializeFromArchive() || DidInitializeFromCopying()) && !m_imageSize.isEmpty();
    if (!keepsSize) m_imageSize = QSizeF(GetImagePixelSize());
}

void TImageAttachment::DecodeData(TArchiver* archiver) {
    TAttachment::DecodeData(archiver);
    // The row has no text; text stored with it is written back as it was read.
    if (archiver->ContainsKey(kText)) {
        Kept().keep(archiver, kText);
        DropText();
    }
}

// With no image, or a picture that cannot be decoded, the result is empty text rather than
// nullopt. Bytes that already carry the PNG signature are attached as they are; anything else is
// encoded to PNG first.
std::optional<AttributedString> TImageAttachment::ExportText() const {
    AttributedString text;
    if (!HasImage()) return text;
    TextAttachment attachment;
    attachment.fileName = QStringLiteral("image.png");
    if (m_imageData.startsWith("\x89PNG\r\n\x1a\n"))
        attachment.data = m_imageData;
    else if (const QImage image = GetImage(); !image.isNull())
        attachment.data = CGUtilities::CGImageCopyData(image, CGUtilities::kUTTypePNG);
    else
        return text;
    text.appendAttachment(attachment);
    return text;
}

// TCardAttachment

TCardAttachment* TCardAttachment::Create(TCard* card) {
    TCardAttachment* item = Allocate();
    // The row retains the card, and Initialize then points the card back at this row.
    item->m_card = Ref<TCard>::retain(card);
    item->Initialize();
    return item;
}

void TCardAttachment::Initialize() {
    TAttachment::Initialize();
    if (m_card) m_card->SetAttachedParent(this);
}

// Clears the card's back link to this row before the row goes away.
void TCardAttachment::Deallocate() {
    SetCard(nullptr);
    TAttachment::Deallocate();
}

void TCardAttachment::SetCard(TCard* card) {
    // The old card's back link is cleared only while it still names this row; the new card's
    // attached parent is left as it is.
    if (m_card && m_card->GetAttachedParent() == this) m_card->SetAttachedParent(nullptr);
    m_card = Ref<TCard>::retain(card);
}

void TCardAttachment::CopyInstanceVariables(TObject* source) {
    TAttachment::CopyInstanceVariables(source);
    const auto* item = static_cast<const TCardAttachment*>(source);
    // The copy holds its own deep copy of the card, never the source's card.
    m_card = item->m_card ? Ref<TCard>::adopt(static_cast<TCard*>(item->m_card->Copy())) : Ref<TCard>();
}

void TCardAttachment::AddArchiveKeys(QSet<QString>& keys) const {
    TAttachment::AddArchiveKeys(keys);
    keys.insert(kCard);
}

void TCardAttachment::EncodeData(TArchiver* archiver) {
    TAttachment::EncodeData(archiver);
    if (m_card) m_card->ArchiveObject(archiver, kCard);
}

void TCardAttachment::DecodeData(TArchiver* archiver) {
    TAttachment::DecodeData(archiver);
    if (!archiver->ContainsKey(kCard)) return;
    // AllocateFromArchive hands back an owned object; SetCard retains its own reference, so the
    // Release below keeps the count balanced.
    TObject* card = AllocateFromArchive(archiver, kCard, nullptr);
    if (card && card->IsMember(TCard::StaticClass())) {
        SetCard(static_cast<TCard*>(card));
        card->Release();
        return;
    }
    if (card) card->Release();
    // A card of a kind this version lacks is written back as it was read.
    Kept().keep(archiver, kCard);
}

TCard* TCardAttachment::GetCard() const {
    return m_card.get();
}

// A null wrapper gives null.
TCardItem* wrappedItem(const NSObjectWrapperPtr& wrapper) {
    return wrapper ? wrapper->wrapped<TCardItem>() : nullptr;
}

// Gives -1 when the wrapper carries no card item.
qint64 itemIndex(const NSObjectWrapperPtr& wrapper) {
    TCardItem* item = wrappedItem(wrapper);
    return item ? item->GetIndex() : -1;
}
