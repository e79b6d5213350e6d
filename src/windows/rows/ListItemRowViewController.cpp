/*
 * Adds a list marker left of a list row's text. awakeFromNib creates the marker label, watches the
 * list prefix and suffix preferences and draws the first marker. updateMarker asks
 * UpdateListMarker for the text, copies the text view's colour and first-character font, and
 * recalculates the row when the marker's size may have changed. recalculateRow calls updateMarker
 * and then aligns marker and text; m_recalculatingRow and m_updatingMarker stop the two from
 * calling each other endlessly. rowNumberingChanged sets numbering on a subtree and leaves the
 * marker refresh to the next row add or remove.
 */
#include "ListItemRowViewController.h"

#include "CardTextView.h"
#include "model/Card.h"
#include "model/ListCard.h"
#include "model/Preferences.h"
#include "platform/Diagnostics.h"
#include "platform/UserDefaults.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

TListItemRowViewController::TListItemRowViewController(TCardItem* item, TCard* card)
    : TTextItemViewController(item, card) {}

TListItem* TListItemRowViewController::listItem() const {
    TCardItem* item = cardItem();
    // Null when there is no item or it is not a list item.
    return item && item->IsMember(TListItem::StaticClass()) ? static_cast<TListItem*>(item) : nullptr;
}

void TListItemRowViewController::awakeFromNib() {
    TTextItemViewController::awakeFromNib();
    m_markerView = new QLabel(rowView());
    m_markerView->setTextFormat(Qt::PlainText);
    m_markerView->setForegroundRole(QPalette::Text);
    m_markerView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_markerView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_markerView->setContentsMargins(0, 0, 0, 0);
    // Zero-sized until the first recalculateRow gives it the text view's top and height.
    m_markerView->setGeometry(int(kMarkerAndTextMargin), 0, 0, 0);
    connect(&UserDefaults::standardUserDefaults(), &UserDefaults::changed, this, [this](const QString& key) {
        // Other preference keys are ignored. These two re-run recalculateRow, which refreshes the
        // marker text through updateMarker.
        if (key == kPreferenceKeyListPrefix || key == kPreferenceKeyListSuffix) recalculateRow();
    });
    updateMarker();
}

QString TListItemRowViewController::markerString() const {
    return m_markerView ? m_markerView->text() : QString();
}

QSizeF TListItemRowViewController::markerSize() const {
    const QFontMetricsF metrics(m_markerView->font());
    // Adds 2 points of slack past the advance. Worked: a "1." advancing 11.5 gives 13.5.
    return QSizeF(metrics.horizontalAdvance(markerString()) + 2.0, metrics.height());
}

qint32 TListItemRowViewController::parentRowNumbering() const {
    TCardItem* item = cardItem();
    const TTreeNode* parent = item ? item->GetParent() : nullptr;
    // Top-level items, and items under a non-list parent, get kRowNumberingNone.
    return parent && parent->IsMember(TListItem::StaticClass())
               ? static_cast<const TListItem*>(parent)->GetRowNumbering()
               : kRowNumberingNone;
}

QRectF TListItemRowViewController::textViewBounds() const {
    QRectF frame = TTextItemViewController::textViewBounds();
    if (m_markerView && !m_markerView->isHidden()) {
        // The text starts past the marker and one margin; its width loses that offset and
        // kRightMargin.
        const double x = m_markerView->x() + markerSize().width() + kMarkerAndTextMargin;
        frame.setWidth(frame.width() - x - kRightMargin);
        frame.moveLeft(x);
    } else {
        frame.adjust(kTextInset, 0, -kTextInset, 0);
    }
    return frame;
}

void TListItemRowViewController::recalculateRow() {
    // Set so that the updateMarker below does not call back into recalculateRow.
    m_recalculatingRow = true;
    TTextItemViewController::recalculateRow();
    // Skipped when updateMarker itself caused this recalculation, since it is already refreshing
    // the marker.
    if (!m_updatingMarker) updateMarker();
    if (m_markerView && editor()) {
        const int rowHeight = rowView()->height();
        // Worked: a row 30 high and text 17 high put the text at y 6 (6.5 rounded down). The
        // marker takes the same top and height, so it lines up with the first line.
        const double textY = std::floor((rowHeight - editor()->height()) / 2.0);
        editor()->move(editor()->x(), int(textY));
        m_markerView->setGeometry(m_markerView->x(), editor()->y(), int(std::ceil(markerSize().width())),
                                  editor()->height());
    }
    m_recalculatingRow = false;
}

void TListItemRowViewController::updateMarker() {
    if (!m_markerView) return;
    // In the row's text colour, which reads on the card whatever the desktop's scheme.
    if (editor()) {
        const QColor text = editor()->palette().color(QPalette::Text);
        if (m_markerView->palette().color(QPalette::Text) != text) {
            QPalette palette = m_markerView->palette();
            palette.setColor(QPalette::Text, text);
            m_markerView->setPalette(palette);
        }
    }
    m_updatingMarker = true;
    const QString shown = markerString();
    // Passing the shown marker lets an unchanged one leave the label untouched.
    const QString marker = UpdateListMarker(listItem(), shown);
    if (marker != shown) m_markerView->setText(marker);
    // A length change counts as a size change, and so does a font change below.
    bool resized = marker.size() != shown.size();
    // In the text's own font, restyled or not: its first character's, or the row's default while it is
    // empty.
    if (editor()) {
        // Moving one character forward makes charFormat give the first character's format. In an
        // empty row the cursor stays put, and resolve fills in from the document's default font.
        QTextCursor first(editor()->document());
        first.movePosition(QTextCursor::NextCharacter);
        QFont font = first.charFormat().font().resolve(editor()->document()->defaultFont());
        // The face and size, not the first word's emphasis.
        font.setUnderline(false);
        font.setOverline(false);
        font.setStrikeOut(false);
        // Held as the marker's own: a font that names nothing as set would give way to the row's.
        font.setResolveMask(QFont::AllPropertiesResolved);
        if (m_markerView->font() != font) {
            m_markerView->setFont(font);
            resized = true;
        }
    }
    // Recalculates only outside a running recalculation, not while loading, and only when the size
    // may have changed.
    if (!m_recalculatingRow && !isLoading() && resized) recalculateRow();
    m_updatingMarker = false;
}

void TListItemRowViewController::afterRowChange() {
    // Does nothing unless rowNumberingChanged asked for a refresh.
    if (!m_needsUpdateMarker) return;
    updateMarker();
    m_needsUpdateMarker = false;
}

void TListItemRowViewController::itemDidAddRow(TCardItem* item) {
    TTextItemViewController::itemDidAddRow(item);
    afterRowChange();
}

void TListItemRowViewController::itemDidRemoveRow(TCardItem* item) {
    TTextItemViewController::itemDidRemoveRow(item);
    afterRowChange();
}

void TListItemRowViewController::rowNumberingChanged(qint32 numbering) {
    TListItem* item = listItem();
    if (!item) return;
    Diagnostics::line(QStringLiteral("row numbering changed to %1 for %2").arg(numbering).arg(rowIndex()));
    // The list includes the item itself. Only list items with children take the new numbering.
    TObjectArray* rows = item->GetAllChildrenIncludingSelf();
    for (qint64 i = 0; i < rows->Count(); ++i) {
        TObject* row = rows->GetObjectValue(i);
        if (!row->IsMember(TListItem::StaticClass())) continue;
        auto* list = static_cast<TListItem*>(row);
        if (list->ChildCount() > 0) list->SetRowNumbering(numbering);
    }
    m_needsUpdateMarker = true;
    // Marks the card modified and, when the card's view tracks row markers, has it update them for
    // this item.
    if (card()) card()->SetModified(true);
    if (auto* markers = dynamic_cast<TRowMarkers*>(card() ? card()->GetViewRepresentation() : nullptr))
        markers->updateMarkers(item);
}

bool TListItemRowViewController::validateMenuItem(MenuItemState& item) const {
    // Other actions, a card without numbering and a non-list row answer false. The entry whose
    // represented value equals this list's numbering is checked.
    if (item.action != QLatin1String("rowNumberingChanged:")) return false;
    if (!card() || !card()->IsRowNumberingAvailable() || !listItem()) return false;
    item.checked = item.representedObject.toInt() == listItem()->GetRowNumbering();
    return true;
}
