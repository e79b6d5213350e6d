/*
 * Builds and fills one sidebar row for a card. update reads icon, title font and colour, and
 * caption from the card and preferences into fields; showInView copies those fields into the
 * widgets, which exist only after loadView. So update can run before the view exists and loadView
 * then shows what it stored. Title edits finish in titleChanged, which writes the card and tells
 * the owning window controller.
 */
#include "SidebarRowView.h"

#include "model/Card.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/Themes.h"
#include "platform/UserDefaults.h"
#include "utilities/DateUtilities.h"
#include "utilities/ImageUtilities.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

TSidebarRowViewController::TSidebarRowViewController(TCard* card) : m_card(Ref<TCard>::retain(card)) {
    // The view is not loaded yet, so this only records whether the caption shows.
    setCaptionHidden(!NSPrefs().boolForKey(kPreferenceKeyShowDatesInSideBar));
    update();
}

TSidebarRowViewController::~TSidebarRowViewController() {
    // Clears the card's list representation only if it still names this row, so a newer row set on
    // the card stays in place.
    if (m_card && m_card->GetListRepresentation() == this) m_card->SetListRepresentation(nullptr);
}

QWidget* TSidebarRowViewController::loadView() {
    auto* view = new QWidget;
    m_imageView = new QLabel(view);
    m_imageView->setScaledContents(true);
    m_labelField = new QLineEdit(view);
    m_labelField->setAccessibleName(QStringLiteral("Card Title"));
    m_labelField->setFrame(false);
    // A palette, not a style sheet: a style sheet would reach the field's context menu too.
    QPalette clear = m_labelField->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_labelField->setPalette(clear);
    m_noteField = new QLabel(view);
    // Fires only when the text differs from the card's title, so leaving the field unchanged does
    // not rename the card.
    connect(m_labelField, &QLineEdit::editingFinished, this, [this] {
        if (m_labelField->text() != m_card->GetTitle()) titleChanged(m_labelField->text());
    });
    // Starts 200 wide; the height is 22 without caption or 34 with it.
    view->resize(200, rowHeight());
    showInView(view);
    return view;
}

void TSidebarRowViewController::setCaptionHidden(bool hidden) {
    m_captionHidden = hidden;
    if (!isViewLoaded()) return;
    m_noteField->setHidden(hidden);
    // Only the height changes, to match rowHeight.
    view()->resize(view()->width(), rowHeight());
}

void TSidebarRowViewController::update() {
    TCard* card = m_card.get();
    // Dark style is decided by the card's root, so every row under one root gets the same colours.
    TCard* top = static_cast<TCard*>(card->GetRoot());
    const bool dark = top && top->IsDarkStyle();
    m_icon = QImage();
    // Only notes and list cards get an icon; any other kind, or a card without a theme, leaves it
    // null.
    if (TCardTheme* theme = card->GetTheme()) {
        if (card->IsMember(TMemoleaf::StaticClass()))
            m_icon = theme->GetImage(QStringLiteral("noteRowImage"));
        else if (card->IsMember(TListCard::StaticClass()))
            m_icon = theme->GetImage(QStringLiteral("listRowImage"));
    }
    if (dark && !m_icon.isNull()) m_icon = ImageUtilities::invertedImage(m_icon);
    m_titleFont = UserDefaultsUtilities::fontForKey(NSPrefs(), kPreferenceKeySideBarFont)
                      .value_or(QApplication::font());
    m_titleColor = dark ? QColor(Qt::white) : QColor(Qt::black);
    m_caption = DateUtilities::dateString(card->GetCreatedDate(), DateUtilities::kShortStyle,
                                          DateUtilities::kShortStyle, true);
    if (isViewLoaded()) showInView(view());
}

void TSidebarRowViewController::showInView(QWidget* view) {
    // Returns before loadView has made the widgets; update calls this only once the view is
    // loaded.
    if (!m_labelField) return;
    m_imageView->setPixmap(QPixmap::fromImage(m_icon));
    m_labelField->setFont(m_titleFont);
    QPalette palette = m_labelField->palette();
    palette.setColor(QPalette::Text, m_titleColor);
    m_labelField->setPalette(palette);
    m_labelField->setText(m_card->GetTitle());
    m_noteField->setText(m_caption);
    m_noteField->setFont(captionFont(m_titleFont));
    QPalette note = m_noteField->palette();
    note.setColor(QPalette::WindowText, captionColor(m_titleColor));
    m_noteField->setPalette(note);
    const int width = view->width();
    m_imageView->setGeometry(iconFrame());
    // With width 200, the title sits at x 20, 178 wide, and the caption 18 points below it, same
    // width.
    m_labelField->setGeometry(titleFrame(width));
    m_noteField->setGeometry(captionFrame(width));
    m_noteField->setHidden(m_captionHidden);
}

QFont TSidebarRowViewController::captionFont(const QFont& titleFont) {
    QFont font = titleFont;
    // Fixed pixel size, so a large title font still fits the 12-point caption frame.
    font.setPixelSize(10); // within the caption's line at any title size
    return font;
}

QColor TSidebarRowViewController::captionColor(const QColor& titleColor) {
    QColor colour = titleColor;
    // Same hue as the title at 60% opacity, for example white turns into translucent white on dark
    // rows.
    colour.setAlphaF(0.6);
    return colour;
}

void TSidebarRowViewController::editTitle() {
    // Asked for its effect only: it makes the view load, so the label field exists before it takes
    // focus.
    view();
    QLineEdit* field = m_labelField;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

bool TSidebarRowViewController::titleChanged(const QString& title) {
    if (title.isEmpty()) {
        // An empty name is refused and the field goes back to the card's current title.
        if (m_labelField) m_labelField->setText(m_card->GetTitle());
        return false;
    }
    m_card->SetTitle(title);
    // owner is null here, so only a row that names a window controller redraws that controller's
    // card look.
    if (TCardControllerProtocol* controller = owner()) controller->updateCardApperance(m_card.get());
    makeSelectedCardFirstResponder();
    return true;
}
