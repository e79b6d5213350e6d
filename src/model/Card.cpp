/*
 * Models a card as a tree node with a title, colour, frame, theme, dates, tab identifiers and a
 * preview. Initialize fills in defaults differently for a new card, a copy and a decoded card.
 * Each setter returns early on an equal value and otherwise calls SetModified, which stamps the
 * date, posts a notification and marks the card that holds an embedding row. Archiving writes each
 * field under its key and hands kept content back through m_kept. Decoding clamps the colour,
 * resolves the theme by name and repairs the tab list.
 */
#include "Card.h"

#include "CardItems.h"
#include "Globals.h"
#include "ModelContracts.h"
#include "Preferences.h"
#include "SheetFolderRecord.h"
#include "Themes.h"
#include "foundation/Archiver.h"
#include "foundation/NSObjectWrapper.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "utilities/CGUtilities.h"
#include "utilities/Clock.h"
#include "utilities/ColorUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QRandomGenerator>

namespace {

// A card's colour holds components from 0 to 1: a wider colour (an extended one, or a file's
// component above 1) is clamped, NaN taken as 0.
float unitComponent(float value) {
    // !(value > 0) also catches NaN. Examples: -0.2 and NaN give 0, 1.3 gives 1, and 0.4 stays
    // 0.4.
    return !(value > 0) ? 0.0f : value > 1 ? 1.0f : value;
}

ATSURGBAlphaColor unitColor(const ATSURGBAlphaColor& colour) {
    return {unitComponent(colour.red), unitComponent(colour.green), unitComponent(colour.blue),
            unitComponent(colour.alpha)};
}

const QString kTitle = QStringLiteral("title");
const QString kUUID = QStringLiteral("uuid");
const QString kColor = QStringLiteral("color");
const QString kFrame = QStringLiteral("frame");
const QString kSplitViewPosition = QStringLiteral("splitViewPosition");
const QString kSplitViewRestorePosition = QStringLiteral("splitViewRestorePosition");
const QString kMiniaturized = QStringLiteral("miniaturized");
const QString kCreatedDate = QStringLiteral("createdDate");
const QString kModifiedDate = QStringLiteral("modifiedDate");
const QString kBottomBarHidden = QStringLiteral("bottomBarHidden");
const QString kTheme = QStringLiteral("theme");
const QString kScreenRelativeFrame = QStringLiteral("screenRelativeFrame");
const QString kFloating = QStringLiteral("floating");
const QString kPreviewImage = QStringLiteral("previewImage");
const QString kTabIdentifiers = QStringLiteral("tabIdentifiers");
const QString kSelectedTabIdentifier = QStringLiteral("selectedTabIdentifier");
const QString kVersionsGivenUp = QStringLiteral("versionsGivenUp");

QDateTime now() {
    return Clock::shared().now();
}

// The registered theme of the name; null when none is.
TCardTheme* installedTheme(const QString& name) {
    LoadStandardThemes(TCardTheme::StaticClass()); // once; a no-op after launch
    TTheme* theme = TTheme::FindTheme(name);
    return theme && theme->IsMember(TCardTheme::StaticClass()) ? static_cast<TCardTheme*>(theme) : nullptr;
}

TCardTheme* defaultTheme() {
    TCardTheme* theme = installedTheme(QStringLiteral("Default"));
    // When no theme named "Default" is a card theme, the general default theme is used.
    return theme ? theme : static_cast<TCardTheme*>(TTheme::Default());
}

} // namespace

TCard* TCard::Create(const QString& title) {
    return CreateTitled<TCard>(title);
}

void TCard::Initialize() {
    TTreeNode::Initialize();
    SetMaintainCocoaObject(true);
    // DecodeData leaves the title null when the archive has no title key, so only an unset title
    // is named here.
    if (m_title.isNull()) m_title = QStringLiteral("Untitled");
    if (!m_theme) {
        // A decoded card never gets here with a mark: loading is no change.
        const QString preferred = NSPrefs().stringForKey(kPreferenceKeyDefaultCardTheme);
        TCardTheme* theme = installedTheme(preferred);
        // The preferred theme is used if it is installed, otherwise "Default". Only a card not
        // read from an archive is marked modified.
        ApplyTheme(theme ? theme : defaultTheme(), !DidInitializeFromArchive());
    }
    if (!DidInitializeFromArchive()) {
        if (m_uuid.isEmpty()) m_uuid = NewUUIDString();
        // A copy keeps its source's colour because m_hasColor was copied with it.
        if (!m_hasColor) {
            const std::optional<QColor> stored =
                UserDefaultsUtilities::colorForKey(NSPrefs(), kPreferenceKeyDefaultCardColor);
            QColor colour;
            if (stored && stored->isValid()) {
                colour = *stored;
            } else {
                const QVariantList colours = DefaultCardColors();
                // bounded(n) yields 0 to n-1, so with 5 colours the index runs from 0 to 3.
                const int index =
                    QRandomGenerator::global()->bounded(int(colours.size()) - 1); // never the last
                colour = colours[index].toMap().value(QStringLiteral("color")).value<QColor>();
            }
            m_color = unitColor(ColorUtilities::cgRGB(colour));
            m_hasColor = true;
        }
        // A copy keeps its source's frame, split positions, bottom bar and dates.
        if (!DidInitializeFromCopying()) {
            m_frame = QRectF(0, 0, 400, 300);
            m_splitViewPosition = m_splitViewRestorePosition = 0;
            m_bottomBarHidden = !NSPrefs().boolForKey(kPreferenceKeyDefaultCardShowBottomBar);
            m_createdDate = m_modifiedDate = now();
        }
    }
    if (m_uuid.isEmpty()) m_uuid = NewUUIDString(); // an archive without one
    // A missing creation date resets both dates to now.
    if (!m_createdDate.isValid()) m_createdDate = m_modifiedDate = now();
    // A card without a tab list gets its own UUID as its only tab. A copy clears the flag, so it
    // gets its new UUID here.
    if (!m_hasTabIdentifiers) {
        m_tabIdentifiers = {m_uuid};
        m_hasTabIdentifiers = true;
    }
}

void TCard::Deallocate() {
    m_theme = {};
    m_preview.clear();
    TTreeNode::Deallocate();
}

void TCard::CopyInstanceVariables(TObject* source) {
    TTreeNode::CopyInstanceVariables(source);
    const auto* card = static_cast<const TCard*>(source);
    m_title = card->m_title;
    m_color = card->m_color;
    m_hasColor = card->m_hasColor;
    m_frame = card->m_frame;
    m_preview = card->m_preview;
    m_theme = card->m_theme;
    m_themeName = card->m_themeName;
    m_createdDate = card->m_createdDate;
    m_modifiedDate = card->m_modifiedDate;
    m_bottomBarHidden = card->m_bottomBarHidden;
    m_splitViewPosition = card->m_splitViewPosition;
    m_splitViewRestorePosition = card->m_splitViewRestorePosition;
    m_kept = card->m_kept;
    // A fresh UUID lets FindCard tell the copy from its source.
    m_uuid = NewUUIDString();
    // A copy is a free card of its own: no representations, no embedding row, its own tabs.
    m_listRepresentation = nullptr;
    m_viewRepresentation = nullptr;
    m_attachedParent = nullptr;
    m_tabIdentifiers.clear();
    m_hasTabIdentifiers = false;
    m_selectedTabIdentifier.clear();
}

// Every key this class reads or writes, including the dotted colour and frame parts. DecodeData
// hands this list to m_kept.take as a callback.
void TCard::AddArchiveKeys(QSet<QString>& keys) const {
    keys.unite({TArchiver::kClassKey,
                TArchiver::kObjectPropertiesKey,
                QStringLiteral("children"),
                QStringLiteral("expanded"),
                kTitle,
                kUUID,
                QStringLiteral("color.red"),
                QStringLiteral("color.green"),
                QStringLiteral("color.blue"),
                QStringLiteral("color.alpha"),
                QStringLiteral("frame.origin.x"),
                QStringLiteral("frame.origin.y"),
                QStringLiteral("frame.size.width"),
                QStringLiteral("frame.size.height"),
                kSplitViewPosition,
                kSplitViewRestorePosition,
                kMiniaturized,
                kCreatedDate,
                kModifiedDate,
                kBottomBarHidden,
                kTheme,
                kScreenRelativeFrame,
                kFloating,
                kPreviewImage,
                kTabIdentifiers,
                kSelectedTabIdentifier,
                kVersionsGivenUp});
}

void TCard::EncodeData(TArchiver* archiver) {
    // Kept content is handed to the archiver before any of the card's own keys are written.
    m_kept.restore(archiver);
    TTreeNode::EncodeData(archiver);
    archiver->SetValue(kTitle, m_title);
    archiver->SetValue(kUUID, m_uuid);
    // m_colorAsStored is true from decoding until SetColor stores a new colour.
    m_kept.writeReal(archiver, kColor + QStringLiteral(".red"), m_color.red, m_colorAsStored);
    m_kept.writeReal(archiver, kColor + QStringLiteral(".green"), m_color.green, m_colorAsStored);
    m_kept.writeReal(archiver, kColor + QStringLiteral(".blue"), m_color.blue, m_colorAsStored);
    m_kept.writeReal(archiver, kColor + QStringLiteral(".alpha"), m_color.alpha, m_colorAsStored);
    m_kept.writeRect(archiver, kFrame, m_frame);
    archiver->SetIntegerValue(kSplitViewPosition, m_splitViewPosition);
    archiver->SetIntegerValue(kSplitViewRestorePosition, m_splitViewRestorePosition);
    archiver->SetBooleanValue(kMiniaturized, m_miniaturized);
    m_kept.writeDate(archiver, kCreatedDate, m_createdDate);
    m_kept.writeDate(archiver, kModifiedDate, m_modifiedDate);
    archiver->SetBooleanValue(kBottomBarHidden, m_bottomBarHidden);
    archiver->SetValue(kTheme, m_themeName);
    archiver->SetBooleanValue(kScreenRelativeFrame, m_screenRelativeFrame);
    archiver->SetBooleanValue(kFloating, m_floating);
    m_preview.write(archiver, kPreviewImage);
    // The tab list is written only once it has been set, and the selected tab and given-up hashes
    // only when they are non-empty.
    if (m_hasTabIdentifiers) archiver->SetValue(kTabIdentifiers, m_tabIdentifiers);
    if (!m_selectedTabIdentifier.isEmpty())
        archiver->SetValue(kSelectedTabIdentifier, m_selectedTabIdentifier);
    if (!m_versionsGivenUp.isEmpty()) {
        QVariantList hashes;
        for (const QByteArray& hash : m_versionsGivenUp) hashes.append(hash);
        archiver->SetValue(kVersionsGivenUp, hashes);
    }
}

void TCard::DecodeData(TArchiver* archiver) {
    TTreeNode::DecodeData(archiver);
    // This runs before the tab repair below casts each child to TCard.
    DropChildrenNotOf(this, TCard::StaticClass());
    m_kept.take(archiver, GetClass(), [this](QSet<QString>& keys) { AddArchiveKeys(keys); });
    m_title = archiver->GetStringValue(kTitle);
    // Null when the key is absent, so Initialize names the card "Untitled".
    if (!archiver->ContainsKey(kTitle)) m_title = QString();
    m_uuid = archiver->GetStringValue(kUUID);
    m_color = unitColor(archiver->GetColorValue(kColor));
    // Set even when the colour keys are missing, so Initialize never picks a colour for a decoded
    // card.
    m_hasColor = true;
    m_colorAsStored = true;
    m_frame = archiver->GetRectValue(kFrame);
    m_splitViewPosition = archiver->GetIntegerValue(kSplitViewPosition);
    m_splitViewRestorePosition = archiver->GetIntegerValue(kSplitViewRestorePosition);
    m_miniaturized = archiver->GetBooleanValue(kMiniaturized);
    m_createdDate = archiver->GetValue(kCreatedDate).toDateTime();
    m_modifiedDate = archiver->GetValue(kModifiedDate).toDateTime();
    m_bottomBarHidden = archiver->GetBooleanValue(kBottomBarHidden);
    m_screenRelativeFrame = archiver->GetBooleanValue(kScreenRelativeFrame);
    m_floating = archiver->GetBooleanValue(kFloating);
    // Without the key, Initialize applies the preferred theme instead.
    if (archiver->ContainsKey(kTheme)) {
        // A theme not installed here keeps its name and is drawn with "Default" meanwhile.
        const QString name = archiver->GetStringValue(kTheme);
        TCardTheme* theme = installedTheme(name);
        ApplyTheme(theme ? theme : defaultTheme(), false);
        // The stored name replaces "Default" so the uninstalled theme's name is written back on
        // save.
        m_themeName = name;
    }
    m_preview.read(archiver, kPreviewImage);
    m_versionsGivenUp = SheetFolderRecord::hashesIn(archiver->GetValue(kVersionsGivenUp));
    if (archiver->ContainsKey(kSelectedTabIdentifier))
        m_selectedTabIdentifier = archiver->GetStringValue(kSelectedTabIdentifier);
    if (archiver->ContainsKey(kTabIdentifiers)) {
        m_tabIdentifiers.clear();
        for (const QVariant& identifier : archiver->GetValue(kTabIdentifiers).toList())
            m_tabIdentifiers.append(identifier.toString());
        m_hasTabIdentifiers = true;
        // A card kept in the stack always has its tab: one left out of the list is shown again.
        for (qint64 i = 0; i < ChildCount(); ++i) {
            const QString child = static_cast<TCard*>(GetChild(i))->GetUUID();
            if (!child.isEmpty() && !m_tabIdentifiers.contains(child)) m_tabIdentifiers.append(child);
        }
    }
}

void TCard::HandleChildrenChanged() {
    TTreeNode::HandleChildrenChanged();
    // Any change to the children list marks the card modified, which also stamps its date.
    SetModified(true);
}

void TCard::Show() const {
    Diagnostics::line(m_title + QStringLiteral(" (") + m_uuid + QStringLiteral(")"));
}

TCardTheme* TCard::GetTheme() const {
    return m_theme.get();
}

QList<QByteArray> TCard::VersionsGivenUpIn(const QVariantMap& stored) {
    return SheetFolderRecord::hashesIn(stored.value(kVersionsGivenUp));
}

void TCard::SetVersionsGivenUp(const QList<QByteArray>& hashes) {
    if (hashes == m_versionsGivenUp) return;
    m_versionsGivenUp = hashes;
    SetModified(true);
}

void TCard::SetTitle(const QString& title) {
    // Like every setter below, an equal value returns before SetModified, so no date or
    // notification follows.
    if (title == m_title) return;
    m_title = title;
    SetModified(true);
}

QColor TCard::GetColor() const {
    return ColorUtilities::colorWithCGRGB(m_color);
}

void TCard::SetColor(const QColor& colour) {
    // The clamped record is the one stored and compared.
    const ATSURGBAlphaColor record = unitColor(ColorUtilities::cgRGB(colour));
    // Compared as colours: the stored record may be finer than a colour holds, and handing back
    // GetColor() is no change.
    if (m_hasColor && (record == m_color || record == ColorUtilities::cgRGB(GetColor()))) return;
    m_color = record;
    m_hasColor = true;
    // The colour is no longer the one read from the file.
    m_colorAsStored = false;
    SetModified(true);
}

void TCard::SetFrame(const QRectF& frame) {
    // The file keeps a frame's numbers as floats: a frame read and placed again is no change.
    const auto same = [](double a, double b) { return static_cast<float>(a) == static_cast<float>(b); };
    if (same(frame.x(), m_frame.x()) && same(frame.y(), m_frame.y()) &&
        same(frame.width(), m_frame.width()) && same(frame.height(), m_frame.height()))
        return;
    m_frame = frame;
    SetModified(true);
}

void TCard::SetFloating(bool floating) {
    if (floating == m_floating) return;
    m_floating = floating;
    SetModified(true);
}

void TCard::SetSplitViewPosition(qint32 position) {
    if (position == m_splitViewPosition) return;
    m_splitViewPosition = position;
    SetModified(true);
}

void TCard::SetSplitViewRestorePosition(qint32 position) {
    if (position == m_splitViewRestorePosition) return;
    m_splitViewRestorePosition = position;
    SetModified(true);
}

void TCard::SetBottomBarHidden(bool hidden) {
    if (hidden == m_bottomBarHidden) return;
    m_bottomBarHidden = hidden;
    SetModified(true);
}

void TCard::SetSelectedTabIdentifier(const QString& identifier) {
    if (identifier == m_selectedTabIdentifier) return;
    m_selectedTabIdentifier = identifier;
    SetModified(true);
}

void TCard::SetMiniaturized(bool miniaturized) {
    if (miniaturized == m_miniaturized) return;
    m_miniaturized = miniaturized;
    SetModified(true);
}

void TCard::ApplyTheme(TCardTheme* theme, bool mark) {
    // Against the stored name: a theme not installed here is drawn as "Default" but is not it.
    const bool changed = !m_theme || !theme || theme->GetName() != m_themeName;
    m_theme = Ref<TCardTheme>::retain(theme);
    // A null theme leaves the name empty.
    m_themeName = theme ? theme->GetName() : QString();
    if (mark && changed) SetModified(true);
}

void TCard::SetTheme(TCardTheme* theme) {
    ApplyTheme(theme, true);
}

void TCard::SetTabIdentifiers(const QStringList& identifiers) {
    // The first call always stores the list and marks the card, even when the list is equal,
    // because the list may not have been set yet.
    if (m_hasTabIdentifiers && identifiers == m_tabIdentifiers) return;
    m_tabIdentifiers = identifiers;
    m_hasTabIdentifiers = true;
    SetModified(true);
}

void TCard::AddTabIdentifier(const QString& identifier) {
    // A duplicate identifier changes nothing.
    if (m_tabIdentifiers.contains(identifier)) return;
    m_tabIdentifiers.append(identifier);
    m_hasTabIdentifiers = true;
    SetModified(true);
}

void TCard::SetModified(bool modified) {
    const bool was = m_modified;
    m_modified = modified;
    if (!modified) return;
    // Only a change from unmodified to modified touches the view, stamps the date and posts the
    // notification. Later changes on a modified card do not post again.
    if (!was) {
        if (m_viewRepresentation) m_viewRepresentation->modify();
        m_modifiedDate = now();
        NotificationCenter::defaultCenter().post(kCardModifiedNotification);
    }
    // A card embedded in a row is saved with the card that holds the row. Saving clears only the
    // holder's flag, so every change is passed on, not just the first; a holder already marked
    // stops the chain (a card embedded in itself included). The row's card, not the one it embeds.
    if (m_attachedParent)
        if (TCard* holder = m_attachedParent->TCardItem::GetCard(); holder && !holder->IsModified())
            holder->SetModified(true);
}

// Recurses through card children only; a child that is not a card, and everything below it, stays
// marked.
void TCard::ClearModifiedForAll() {
    SetModified(false);
    for (qint64 i = 0; i < ChildCount(); ++i)
        if (GetChild(i)->IsMember(TCard::StaticClass()))
            static_cast<TCard*>(GetChild(i))->ClearModifiedForAll();
}

// Not marked modified: the reset tab state is not counted as a change.
void TCard::ClearTabs() {
    m_tabIdentifiers = {m_uuid};
    m_hasTabIdentifiers = true;
    m_selectedTabIdentifier = m_uuid;
}

TCard* TCard::FindCard(const QString& uuid) {
    // Searches depth-first, checking self before its children.
    if (m_uuid == uuid) return this;
    for (qint64 i = 0; i < ChildCount(); ++i)
        if (GetChild(i)->IsMember(TCard::StaticClass()))
            if (TCard* found = static_cast<TCard*>(GetChild(i))->FindCard(uuid)) return found;
    return nullptr;
}

bool TCard::ContainsCard(const TCard* card) const {
    // The deep ContainsChild walks up from card, so cost follows card's depth.
    return card && (card == this || ContainsChild(card, true));
}

TCardControllerProtocol* TCard::GetWindowController() const {
    // The list representation's owner is preferred over the view's.
    TCardControllerProtocol* owner = m_listRepresentation ? m_listRepresentation->owner() : nullptr;
    if (!owner && m_viewRepresentation) owner = m_viewRepresentation->owner();
    return owner;
}

QImage TCard::GetPreviewImage() const {
    const QImage preview = m_preview.image();
    if (!preview.isNull()) return preview;
    const QImage icon = UnknownFileIcon();
    // A frame from a file may be of any size: the picture stays within what a screen shows.
    constexpr double kLargest = 8192;
    const QSizeF frame = m_frame.size();
    // !(>= 1) also catches NaN, so a zero, negative or NaN frame returns the icon unscaled.
    if (icon.isNull() || !(frame.width() >= 1 && frame.height() >= 1)) return icon;
    // Each side is capped on its own: a 10000 by 300 frame gives 8192 by 300, and the aspect ratio
    // is ignored.
    const QSize size = frame.boundedTo(QSizeF(kLargest, kLargest)).toSize();
    return icon.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool TCard::IsDarkStyle() const {
    // A luminosity below half counts as dark.
    return CGUtilities::CGRGBColorGetLuminosity(m_color) < 0.5;
}

TCard* wrappedCard(const NSObjectWrapperPtr& wrapper) {
    // A null wrapper gives null.
    return wrapper ? wrapper->wrapped<TCard>() : nullptr;
}
