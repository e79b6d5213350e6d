/*
 * Stores list cards as an outline of TListItem rows under a root row the card owns, and works out
 * the markers the row views show. A row's rowNumbering styles the markers of its children, so
 * ListMarker reads the parent's numbering and the row's own index. UpdateListMarker then keeps
 * that marker in the row without marking the card. The card archives its root under "root" and
 * keeps an undecodable root through Kept(). ExportText writes the rows out as tab-indented lines.
 */
#include "ListCard.h"

#include "Globals.h"
#include "Preferences.h"
#include "foundation/Archiver.h"
#include "platform/UserDefaults.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QFontDatabase>

namespace {

// Archive key of a row's numbering style; the marker string has no key and is never archived.
const QString kRowNumberingKey = QStringLiteral("rowNumbering");
const QString kRoot = QStringLiteral("root");

} // namespace

// TListItem

TListItem* TListItem::Create(const QString& text) {
    return CreateWithText<TListItem>(text);
}

TListItem* TListItem::Create(const AttributedString& text) {
    return CreateWithText<TListItem>(text);
}

// The static_cast takes source to be a TListItem; only the numbering is copied, not the shown
// marker.
void TListItem::CopyInstanceVariables(TObject* source) {
    TTextItem::CopyInstanceVariables(source);
    m_rowNumbering = static_cast<const TListItem*>(source)->m_rowNumbering;
}

void TListItem::AddArchiveKeys(QSet<QString>& keys) const {
    TTextItem::AddArchiveKeys(keys);
    keys.insert(kRowNumberingKey);
}

void TListItem::EncodeData(TArchiver* archiver) {
    TTextItem::EncodeData(archiver);
    archiver->SetIntegerValue(kRowNumberingKey, m_rowNumbering);
}

void TListItem::DecodeData(TArchiver* archiver) {
    TTextItem::DecodeData(archiver);
    m_rowNumbering = archiver->GetIntegerValue(kRowNumberingKey);
}

// With a marker "3." the exported line reads "3. " and then the row's text; a row with no marker,
// or an empty one, exports its text alone.
std::optional<AttributedString> TListItem::ExportText() const {
    if (!m_markerString || m_markerString->isEmpty()) return GetText();
    AttributedString text(*m_markerString + QLatin1Char(' '));
    text.append(GetText());
    return text;
}

QFont TListItem::GetDefaultFont() const {
    return UserDefaultsUtilities::fontForKey(NSPrefs(), kPreferenceKeyListFont)
        .value_or(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void TListItem::SetRowNumbering(qint32 numbering) {
    m_rowNumbering = numbering;
    SetModified(true);
}

void TListItem::SetMarkerString(const QString& marker) {
    SetShownMarkerString(marker);
    SetModified(true);
}

// The string is allocated only for a non-empty marker, so rows never shown with a marker carry
// none; once allocated it is overwritten, even by an empty marker.
void TListItem::SetShownMarkerString(const QString& marker) {
    if (m_markerString)
        *m_markerString = marker;
    else if (!marker.isEmpty())
        m_markerString = std::make_unique<QString>(marker);
}

// True only when the parent is a list row with a style other than none; a row under an unnumbered
// parent still shows the prefix from ListMarker yet answers false here.
bool TListItem::HasMarker() const {
    const TTreeNode* parent = GetParent();
    return parent && parent->IsMember(TListItem::StaticClass()) &&
           static_cast<const TListItem*>(parent)->m_rowNumbering != 0;
}

// TListCard

void TListCard::Initialize() {
    TCard::Initialize();
    // Runs after the base initialisation: a card whose root is already set keeps it, any other
    // gets a fresh root numbered by the kPreferenceKeyDefaultRowNumbering setting.
    if (!m_root) {
        // adopt takes over the creation reference and SetRoot retains its own, so the card holds
        // the root after the local Ref goes out of scope.
        Ref<TListItem> root = Ref<TListItem>::adopt(TListItem::Create());
        root->m_rowNumbering =
            static_cast<qint32>(NSPrefs().integerForKey(kPreferenceKeyDefaultRowNumbering));
        SetRoot(root.get());
    }
}

void TListCard::Deallocate() {
    // Detaching first clears the root's owning card before the base class tears the card down.
    SetRoot(nullptr);
    TCard::Deallocate();
}

void TListCard::SetRoot(TListItem* root) {
    // The old root loses its back pointer before the Ref drops it, so a root still held elsewhere
    // does not point at a card that no longer holds it.
    if (m_root) m_root->SetOwningCard(nullptr);
    m_root = Ref<TListItem>::retain(root);
    if (m_root) m_root->SetOwningCard(this);
}

void TListCard::CopyInstanceVariables(TObject* source) {
    TCard::CopyInstanceVariables(source);
    const auto* card = static_cast<const TListCard*>(source);
    // Drops any root Initialize made before taking a copy of the source's root; a source without a
    // root leaves this card without one.
    SetRoot(nullptr);
    if (card->m_root) {
        Ref<TListItem> root = Ref<TListItem>::adopt(static_cast<TListItem*>(card->m_root->Copy()));
        SetRoot(root.get());
    }
}

void TListCard::AddArchiveKeys(QSet<QString>& keys) const {
    TCard::AddArchiveKeys(keys);
    keys.insert(kRoot);
}

void TListCard::EncodeData(TArchiver* archiver) {
    TCard::EncodeData(archiver);
    // A root that could not be read stays in the file as it was until rows are added here.
    if (m_root && !(Kept().keeps(kRoot) && !m_root->HasChildren())) m_root->ArchiveObject(archiver, kRoot);
}

void TListCard::DecodeData(TArchiver* archiver) {
    TCard::DecodeData(archiver);
    // A file without a root key leaves whatever root the card already has.
    if (!archiver->ContainsKey(kRoot)) return;
    // The allocated object is released below in every case; SetRoot has taken its own reference
    // when the row is used.
    TObject* root = AllocateFromArchive(archiver, kRoot, nullptr);
    // An object of another class, or none at all, is not used; its stored value is kept so
    // EncodeData leaves it in the file while the root stays childless.
    if (root && root->IsMember(TListItem::StaticClass()))
        SetRoot(static_cast<TListItem*>(root));
    else
        Kept().keep(archiver, kRoot);
    if (root) root->Release();
}

TObjectArray* TListCard::GetAllItems() const {
    return m_root ? m_root->GetAllChildren() : TObjectArray::Instance();
}

std::optional<AttributedString> TListCard::ExportText() const {
    AttributedString target;
    // Top rows are the root's children at depth 0, so they get no tab; the root's own text is
    // never exported.
    if (m_root) ExportItemText(0, m_root.get(), target);
    if (NSPrefs().boolForKey(kPreferenceKeyExportAsPlainText)) target.removeAttributes();
    return target;
}

void TListCard::ExportItemText(qint32 depth, const TCardItem* parent, AttributedString& target) const {
    // Depth first: root → A → B gives "A\n\tB\n". A child that is not a card item is skipped with
    // its subtree; a child whose ExportText answers nothing loses only its own line, and its
    // children still follow one tab deeper.
    for (qint64 i = 0; i < parent->ChildCount(); ++i) {
        const TTreeNode* node = parent->GetChild(i);
        if (!node || !node->IsMember(TCardItem::StaticClass())) continue;
        const auto* child = static_cast<const TCardItem*>(node);
        if (const std::optional<AttributedString> text = child->ExportText()) {
            target.append(QString(depth, QLatin1Char('\t')));
            target.append(*text);
            target.append(QStringLiteral("\n"));
        }
        if (child->HasChildren()) ExportItemText(depth + 1, child, target);
    }
}

// Markers

QString IntToLetter(qint64 n) {
    // One letter per block of 26 ("a", "b", ...), then the letter of the rest: 27 "aa", 53 "aba".
    // Letters past "z" start again at "a", and the marker stops at 255 characters.
    const auto letter = [](qint64 position) {
        return QChar(u'a' + static_cast<char16_t>((position - 1) % 26));
    };
    QString result;
    // Worked: 80 takes "a" (54 left), "b" (28 left), "c" (2 left), then the letter of 2, giving
    // "abcb"; an n of 0 or below gives an empty string.
    for (qint64 k = 1; n > 0 && result.size() < 255; ++k, n -= 26) result += letter(n <= 26 ? n : k);
    return result;
}

QString IntToRoman(qint64 n) {
    // Greedy over the table from the largest value; the subtractive pairs stop four of a symbol in
    // a row: 1994 takes M, CM, XC, IV and gives "MCMXCIV".
    if (n < 1 || n > 3999) return QString::number(n);
    static const std::pair<int, const char*> numerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    QString result;
    for (const auto& [value, text] : numerals)
        while (n >= value) {
            result += QLatin1String(text);
            n -= value;
        }
    return result;
}

QString ListMarker(const TListItem* item, const QString& prefix, const QString& suffix) {
    if (!item) return {};
    const TTreeNode* parent = item->GetParent();
    // Only the parent's numbering counts; a row whose parent is not a list row is treated as
    // unnumbered.
    const qint32 numbering = parent && parent->IsMember(TListItem::StaticClass())
                                 ? static_cast<const TListItem*>(parent)->GetRowNumbering()
                                 : kRowNumberingNone;
    // GetIndex is 0-based, so the first child is position 1.
    const qint64 position = item->GetIndex() + 1;
    QString marker;
    switch (numbering) {
    case kRowNumberingDecimal:
        marker = QString::number(position);
        break;
    case kRowNumberingUpperLetters:
        marker = IntToLetter(position).toUpper();
        break;
    case kRowNumberingLowerLetters:
        marker = IntToLetter(position);
        break;
    case kRowNumberingUpperRoman:
        marker = IntToRoman(position);
        break;
    case kRowNumberingLowerRoman:
        marker = IntToRoman(position).toLower();
        break;
    case kRowNumberingOutline:
        marker = QString::number(position);
        // Walks up from the parent, stopping at the first ancestor without a parent, and prepends
        // each one's 1-based index and a dot; the ancestors' own numbering styles are ignored.
        for (const TTreeNode* above = parent; above && above->GetParent(); above = above->GetParent())
            marker.prepend(QString::number(above->GetIndex() + 1) + QLatin1Char('.'));
        break;
    default:
        // kRowNumberingNone and any value outside the enum give the bare prefix, without the
        // suffix.
        return prefix;
    }
    return marker + suffix;
}

QString ListMarker(const TListItem* item) {
    // An unset preference falls back to "-", while one set to an empty string gives no prefix at
    // all.
    const QVariant prefix = NSPrefs().objectForKey(kPreferenceKeyListPrefix);
    return ListMarker(item, prefix.isValid() ? prefix.toString() : QStringLiteral("-"),
                      NSPrefs().stringForKey(kPreferenceKeyListSuffix));
}

QString UpdateListMarker(TListItem* item, const QString& shownMarker) {
    const QString marker = ListMarker(item);
    // Comparing first skips the write when the view already shows this marker; a null item still
    // answers the empty marker.
    if (item && marker != shownMarker) item->SetShownMarkerString(marker);
    return marker;
}
