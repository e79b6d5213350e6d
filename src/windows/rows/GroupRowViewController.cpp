/*
 * Builds a group's header row. loadView fixes the row height and adds a bold plain-text label;
 * awakeFromNib fills the label from a text item's plain text; recalculateRow restores the height
 * and stretches the label across the row.
 */
#include "GroupRowViewController.h"

#include "model/CardItems.h"

#include <QLabel>

QWidget* TGroupRowViewController::loadView() {
    QWidget* root = TCardItemRowViewController::loadView();
    root->resize(root->width(), kRowHeight);
    m_messageField = new QLabel(root);
    m_messageField->setTextFormat(Qt::PlainText);
    QFont font = m_messageField->font();
    font.setBold(true);
    m_messageField->setFont(font);
    return root;
}

void TGroupRowViewController::awakeFromNib() {
    TCardItemRowViewController::awakeFromNib();
    // Items that are not text items leave the label empty.
    TCardItem* item = cardItem();
    if (item && item->IsMember(TTextItem::StaticClass()))
        m_messageField->setText(static_cast<TTextItem*>(item)->GetPlainText());
}

void TGroupRowViewController::recalculateRow() {
    TCardItemRowViewController::recalculateRow();
    QWidget* row = rowView();
    row->resize(row->width(), kRowHeight);
    // Insets the label 4 points on each side. For rows narrower than 8, the width clamps to zero.
    m_messageField->setGeometry(4, 0, std::max(0, row->width() - 8), kRowHeight);
}
