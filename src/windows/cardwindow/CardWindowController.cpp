/*
 * Builds and runs one card window: a themed frame holding window buttons, a tab bar and a menu
 * button, a splitter with a sidebar list of cards beside the card content, and a bottom bar of
 * add, remove and view toggles. The constructor must run setCard, buildWindow, setUp and
 * restoreFrame in that order, because setUp wires widgets that buildWindow creates and
 * restoreFrame needs the finished layout. Colours and glyphs come from the selected card:
 * updateApperance redraws the bottom bar, tab styles and theme, and updateTheme also keeps the
 * bottom bar's focus ring readable. The window's own card stores the split position, bottom bar
 * visibility and floating state. The destructor detaches the sidebar model, cancels scheduled work
 * and deletes the row controllers.
 */
#include "CardWindowController.h"

#include "CardSidebar.h"
#include "CardSplitView.h"
#include "CardTabs.h"
#include "CardThemedView.h"
#include "CardWindow.h"
#include "MainMenuButton.h"
#include "model/Card.h"
#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/SheetManager.h"
#include "model/Themes.h"
#include "model/ui/ModelWidgets.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "toolkit/NSStandardWindowButton.h"
#include "utilities/ColorUtilities.h"
#include "utilities/ImageUtilities.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "windows/WindowLevel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {
// Full height of the bottom bar. buildWindow subtracts the overlap below, so the bar's widget is
// fixed at 30 - 12 = 18 pixels.
constexpr int kBottomBarHeight = 30;
constexpr int kBottomBarOverlap = 12;

// Makes a checkable, auto-raised button that its parent owns. The caller decides where it goes in
// a layout.
QToolButton* toggleButton(QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

// Draws a 16×16 transparent mask in black 1.5-pixel strokes. Only its alpha matters, because
// barIcon recolours it. A name not matched below gives a fully transparent image.
QImage glyph(const QString& name) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1.5));
    // On the pixel centres, so each stroke has a line of pixels in its full colour.
    painter.translate(0.5, 0.5);
    // Draws a 12×10 frame with a divider at x = 6, which makes a narrow left column.
    if (name == QLatin1String("SideBarTemplate")) {
        painter.drawRect(2, 3, 12, 10);
        painter.drawLine(6, 3, 6, 13);
    } else if (name == QLatin1String("ForecastTemplate")) {
        painter.drawRect(2, 3, 12, 11);
        painter.drawLine(2, 6, 14, 6);
    } else if (name == QLatin1String("ImportantTemplate")) {
        painter.drawLine(8, 2, 8, 10);
        painter.drawPoint(8, 13);
    } else if (name == QLatin1String("ListTemplate")) {
        // Draws three horizontal strokes at y = 4, 8 and 12.
        for (int y : {4, 8, 12}) painter.drawLine(3, y, 13, y);
    } else if (name == QLatin1String("AddTemplate")) {
        painter.drawLine(8, 3, 8, 13);
        painter.drawLine(3, 8, 13, 8);
    } else if (name == QLatin1String("RemoveTemplate")) {
        painter.drawLine(3, 8, 13, 8);
    }
    return image;
}

// A bottom-bar glyph as an icon in the colour given, and for a toggle a dimmer one while off: drawn
// once for the process and shared by every card window (kept to the end, as pixmaps must not outlive
// the application object).
QIcon barIcon(const QString& name, const QColor& on, const QColor& off = QColor()) {
    static auto* icons = new QHash<QString, QIcon>;
    // The key joins the name with the colours as #AARRGGBB. A plain icon has no third part, so a
    // black AddTemplate and a black toggle with an off colour never share an entry.
    const QString key =
        name + on.name(QColor::HexArgb) + (off.isValid() ? off.name(QColor::HexArgb) : QString());
    const auto cached = icons->constFind(key);
    if (cached != icons->constEnd()) return *cached;
    // The mask is drawn once per call and copied for each tint. SourceIn keeps each pixel's alpha
    // and replaces its colour, so antialiased edges stay soft in any colour.
    const auto tinted = [image = glyph(name)](const QColor& colour) {
        QImage copy = image;
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(copy.rect(), colour);
        painter.end();
        return QPixmap::fromImage(copy);
    };
    QIcon icon;
    // For a toggle, QIcon shows the off pixmap while the button is unchecked and the on pixmap
    // while it is checked. A plain icon uses one pixmap for every state.
    if (off.isValid()) {
        icon.addPixmap(tinted(off), QIcon::Normal, QIcon::Off);
        icon.addPixmap(tinted(on), QIcon::Normal, QIcon::On);
    } else {
        icon.addPixmap(tinted(on));
    }
    icons->insert(key, icon);
    return icon;
}
} // namespace

TCardWindowController::TCardWindowController(TCard* card) {
    setCard(card);
    buildWindow();
    setUp();
    restoreFrame();
}

TCardWindowController::~TCardWindowController() {
    // The sidebar lets go of its model first: a title still being edited is dropped, not committed
    // into a controller that is half gone.
    if (m_outlineView) m_outlineView->setModel(nullptr);
    // A deletion put off until a drag ended never runs on a controller deleted otherwise.
    if (m_retireAfterDrag) Scheduler::shared().cancelAll(static_cast<TCardControllerProtocol*>(this));
    delete m_contentTransition; // never finishes onto views that go below
    // Runs the close work here as well, so scheduled calls are cancelled and an unfinished full
    // screen is announced as ended even when the window was never closed.
    windowWillClose();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_tabBar) {
        m_tabBar->setDelegate(nullptr);
        m_tabBar->setDataSource(nullptr);
    }
    if (card()) forgetControllers(card());
    // The row controllers are owned here. Clearing the list after deleting them leaves no dangling
    // pointers for the rest of the teardown.
    qDeleteAll(m_rowControllers);
    m_rowControllers.clear();
}

TCardWindow* TCardWindowController::cardWindow() const {
    return static_cast<TCardWindow*>(window());
}

qint32 TCardWindowController::GetFloatingWindowLevel(const TCard* card) {
    // A null card gets the normal level, just as a card that is not floating does.
    return card && card->IsFloating() ? WindowLevel::kFloatingLevel : WindowLevel::kNormalLevel;
}

void TCardWindowController::buildWindow() {
    // The window is made first and given this controller, so that window() is valid for every
    // later step.
    auto* window = new TCardWindow(this);
    setWindow(window);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    m_contentView = new CardThemedView(TCardTheme::Background, window);
    outer->addWidget(m_contentView);
    m_contentView->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    auto* column = new QVBoxLayout(m_contentView);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    m_closeButton = new NSStandardWindowButton(NSStandardWindowButton::CloseButton, m_contentView);
    m_miniaturizeButton =
        new NSStandardWindowButton(NSStandardWindowButton::MiniaturizeButton, m_contentView);
    m_zoomButton = new NSStandardWindowButton(NSStandardWindowButton::ZoomButton, m_contentView);
    for (NSStandardWindowButton* button : {m_closeButton, m_miniaturizeButton, m_zoomButton})
        top->addWidget(button);
    // A stretch of 1 lets the tab bar fill the row between the window buttons and the menu button.
    m_tabBar = new NSTabbedBar(m_contentView);
    m_tabBar->setFixedHeight(24);
    top->addWidget(m_tabBar, 1);
    m_menuButton = MainMenuButton::make(m_contentView);
    top->addWidget(m_menuButton);
    column->addLayout(top);

    m_splitView = new TCardSplitView(m_contentView);
    m_sideBarContainer = new CardThemedView(TCardTheme::SidebarContainer, m_splitView);
    auto* sideLayout = new QVBoxLayout(m_sideBarContainer);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_outlineView = new CardSidebarView(m_sideBarContainer);
    sideLayout->addWidget(m_outlineView);
    m_cardContainer = new CardThemedView(TCardTheme::ContentContainer, m_splitView);
    m_splitView->addWidget(m_sideBarContainer);
    m_splitView->addWidget(m_cardContainer);
    // Only the content pane grows when the window resizes, so the sidebar keeps the width the user
    // dragged.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    column->addWidget(m_splitView, 1);

    m_bottomView = new QWidget(m_contentView);
    m_bottomView->setFixedHeight(kBottomBarHeight - kBottomBarOverlap);
    auto* bottom = new QHBoxLayout(m_bottomView);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_addCardButton = new QToolButton(m_bottomView);
    m_addCardButton->setPopupMode(QToolButton::InstantPopup);
    m_addCardButton->setAutoRaise(true);
    m_removeCardButton = new QToolButton(m_bottomView);
    m_removeCardButton->setAutoRaise(true);
    m_toggleSideBarButton = toggleButton(m_bottomView, QStringLiteral("toggleSideBarButton"));
    m_toggleListButton = toggleButton(m_bottomView, QStringLiteral("toggleListButton"));
    m_toggleForecastButton = toggleButton(m_bottomView, QStringLiteral("toggleForecastButton"));
    m_toggleImportantButton = toggleButton(m_bottomView, QStringLiteral("toggleImportantButton"));
    // Add, remove and sidebar buttons sit on the left. After the stretch, the three view toggles
    // sit on the right.
    for (QToolButton* button : {m_addCardButton, m_removeCardButton, m_toggleSideBarButton})
        bottom->addWidget(button);
    m_addCardButton->setAccessibleName(QStringLiteral("Add Card"));
    m_removeCardButton->setAccessibleName(QStringLiteral("Remove Card"));
    m_toggleSideBarButton->setAccessibleName(QStringLiteral("Side Bar"));
    m_toggleListButton->setAccessibleName(QStringLiteral("All Rows"));
    m_toggleForecastButton->setAccessibleName(QStringLiteral("Forecast"));
    m_toggleImportantButton->setAccessibleName(QStringLiteral("Important"));
    bottom->addStretch(1);
    for (QToolButton* button : {m_toggleListButton, m_toggleForecastButton, m_toggleImportantButton})
        bottom->addWidget(button);
    column->addWidget(m_bottomView);
    // The bar's focus ring waits for the first button of it to take the keyboard.
    connect(qApp, &QApplication::focusChanged, m_bottomView, [this](QWidget*, QWidget* now) {
        if (now && m_bottomView->styleSheet().isEmpty() && m_bottomView->isAncestorOf(now)) updateFocusRing();
    });
}

void TCardWindowController::setUp() {
    TCard* own = card();
    // In dashboard mode the window level is not changed here.
    if (!NSPrefs().boolForKey(kPreferenceKeyDashboardMode))
        WindowLevel::setLevel(window(), GetFloatingWindowLevel(own));

    m_tabBar->setDelegate(this);
    m_tabBar->setDataSource(this);
    m_tabBar->setArrangingRequiresEditMode(false);
    m_tabBar->setArrangingAllowsRemoval(false);
    m_tabBar->setResizeToWidth(false);
    m_tabBar->setAnimationDuration(0);
    m_tabBar->setCenterHorizontally(true);
    m_tabBar->setEdgeInset(-15);
    m_tabBar->setOverflowEnabled(true);
    // The theme's overflow image is inverted for a dark card so it still shows up against it.
    if (TCardTheme* cardTheme = own->GetTheme();
        cardTheme && cardTheme->ContainsProperty(QStringLiteral("overflowButtonImage"))) {
        const QImage image = cardTheme->GetImage(QStringLiteral("overflowButtonImage"));
        m_tabBar->setOverflowButtonImage(own->IsDarkStyle() ? ImageUtilities::invertedImage(image) : image);
    }

    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { performClose(); });
    connect(m_miniaturizeButton, &QAbstractButton::clicked, this,
            [this] { cardWindow()->performMiniaturize(); });
    connect(m_zoomButton, &QAbstractButton::clicked, this, [this] { toggleFullScreen(); });

    m_listModel = new CardListModel(this);
    m_outlineView->setModel(m_listModel);
    // The delete key in the sidebar does the same as the remove button.
    m_outlineView->setDeleteAction([this](QAbstractItemView*) { removeSelectedCard(); });
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { sidebarSelectionChanged(); });
    connect(m_outlineView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { sidebarEditingEnded(); });
    connect(m_splitView, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });

    m_outlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outlineView, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // While the menu is open, m_clickedCard is the row under the pointer, or null over empty
        // space. Its actions read it from there.
        m_clickedCard = m_listModel->cardAt(m_outlineView->indexAt(point));
        // The menu runs its own loop: the window may go before it ends.
        const QPointer<TCardWindowController> self(this);
        sidebarMenu()->exec(m_outlineView->viewport()->mapToGlobal(point));
        if (self) m_clickedCard = nullptr;
    });

    auto* addMenu = new QMenu(m_addCardButton);
    // These use the same card kind numbers as the sidebar menu's add items.
    addMenu->addAction(QStringLiteral("List Card"), this, [this] { newCard(1); });
    addMenu->addAction(QStringLiteral("Jobslate"), this, [this] { newCard(3); });
    addMenu->addAction(QStringLiteral("Memoleaf"), this, [this] { newCard(2); });
    m_addCardButton->setMenu(addMenu);
    connect(m_removeCardButton, &QToolButton::clicked, this, [this] { removeSelectedCard(); });
    connect(m_toggleSideBarButton, &QToolButton::clicked, this, [this] { toggleSideBar(); });
    connect(m_toggleListButton, &QToolButton::clicked, this, [this] { showTasks(); });
    connect(m_toggleForecastButton, &QToolButton::clicked, this, [this] { showForecast(); });
    connect(m_toggleImportantButton, &QToolButton::clicked, this, [this] { showImportant(); });
    // The all-rows view is the one shown first.
    m_toggleListButton->setChecked(true);

    // The window's title is for the window manager's lists and the accessibility tree; the frame
    // draws the card's title in its tab.
    window()->setWindowTitle(own->GetTitle());
    reloadSidebar();
    reloadTabs();
    // The stored tab is selected if it exists. When no tab ends up selected, the content view is
    // built directly.
    m_tabBar->selectItemWithIdentifier(own->GetSelectedTabIdentifier());
    if (!m_tabBar->selectedItem()) updateContentView();

    // Only three preference keys are handled: the sidebar's dates and font, and the tab font,
    // which needs the tabs re-laid out.
    connect(&NSPrefs(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == kPreferenceKeyShowDatesInSideBar) showDatesChanged();
        if (key == kPreferenceKeySideBarFont) reloadSidebar();
        if (key == kPreferenceKeyTabFont) {
            CardTabs::refont(m_tabBar);
            m_tabBar->arrangeItems();
        }
    });
    // Runs last, so the theme applies to a sidebar and tab bar that are already filled.
    updateApperance();
}

void TCardWindowController::restoreFrame() {
    TCard* own = card();
    // Without a screen the frame is left alone and frameDidRestore stays unset. screensAppeared
    // calls this again later.
    if (!hasScreen()) {
        Diagnostics::line(QStringLiteral("no screen available to restore frame"));
        return;
    }
    setStoredFrame(restoredFrame(own));
    // The layout is activated before the slider is set, so the splitter has its real size when the
    // stored position is applied.
    window()->layout()->activate();
    m_splitView->setSliderPosition(own->GetSplitViewPosition());
    // The bar starts out shown, so one toggle hides it. The toggle writes the same hidden value
    // back to the card.
    if (own->IsBottomBarHidden()) toggleBottomBar();
    setFrameDidRestore(true);
}

void TCardWindowController::screensAppeared() {
    restoreFrame();
}

TCardTheme* TCardWindowController::theme() const {
    // The theme and style follow the card selected in the sidebar, not the window's own card. Both
    // give nothing when no card is selected.
    TCard* selected = selectedCard();
    return selected ? selected->GetTheme() : nullptr;
}

bool TCardWindowController::isDarkStyle() const {
    TCard* selected = selectedCard();
    return selected && selected->IsDarkStyle();
}

void TCardWindowController::updateTheme() {
    TCard* selected = selectedCard();
    if (!selected) return;
    QVariantMap input{{QStringLiteral("color"), selected->GetColor()}};
    // The fullscreen key is present only in full screen. windowStateChanged calls this method
    // again on each change.
    if (m_fullScreen) input.insert(QStringLiteral("fullscreen"), true);
    TCardTheme* cardTheme = selected->GetTheme();
    m_contentView->setTheme(cardTheme, input);
    updateFocusRing();
    // The ☰ glyph reads on the card, whatever the desktop's scheme gives buttons.
    MainMenuButton::readOnParent(m_menuButton);
    m_cardContainer->setTheme(cardTheme, input);
    m_sideBarContainer->setTheme(cardTheme, input);
    if (cardTheme) {
        m_closeButton->setImage(cardTheme->GetStandardWindowButtonImage(TCardTheme::CloseButton));
        m_miniaturizeButton->setImage(cardTheme->GetStandardWindowButtonImage(TCardTheme::MiniaturizeButton));
        m_zoomButton->setImage(cardTheme->GetStandardWindowButtonImage(TCardTheme::ZoomButton));
    }
    // The sidebar uses the window's own card theme, unlike the containers above, which follow the
    // selected card.
    m_outlineView->setProperty("themeName", card()->GetTheme() ? card()->GetTheme()->GetName() : QString());
    m_outlineView->setTheme(card()->GetTheme());
    // The scroller is replaced only once: after that, the scroll bar already is an
    // NSColoredScroller.
    if (card()->GetTheme() && !qobject_cast<NSColoredScroller*>(m_outlineView->verticalScrollBar()))
        m_outlineView->setVerticalScrollBar(
            ModelWidgets::GetVerticalScroller(*card()->GetTheme(), m_outlineView));
    window()->update();
}

void TCardWindowController::updateFocusRing() {
    // The keyboard's place in the bottom bar, readable on the card's colour. A style sheet polishes
    // every button of the bar again: set only once a button had the keyboard, and only when it changes.
    TCard* selected = selectedCard();
    if (!selected ||
        (m_bottomView->styleSheet().isEmpty() && !m_bottomView->isAncestorOf(QApplication::focusWidget())))
        return;
    // For example, a dark card colour gives a light readable colour, which becomes the 2-pixel
    // border of the focused button.
    const QString sheet = QStringLiteral("QToolButton:focus { border: 2px solid %1; border-radius: 3px; }")
                              .arg(ColorUtilities::readableTextColor(selected->GetColor()).name());
    // Comparing first avoids polishing every button of the bar again when nothing has changed.
    if (m_bottomView->styleSheet() != sheet) m_bottomView->setStyleSheet(sheet);
}

void TCardWindowController::updateApperance() {
    // A hidden bar is skipped here. toggleBottomBar redraws it when it is shown again.
    if (!isBottomBarHidden()) updateBottomBar();
    CardTabs::updateStyles(m_tabBar);
    m_outlineView->viewport()->update();
    updateTheme();
}

void TCardWindowController::updateCardApperance(TCard* changed) {
    if (!changed) return;
    // Only the window's own card renames the window. Any card may rename its tab and its sidebar
    // row.
    if (changed == card()) window()->setWindowTitle(changed->GetTitle());
    // The tabs are re-laid out only when a tab actually took the new title.
    if (CardTabs::retitle(m_tabBar, changed->GetUUID(), changed->GetTitle())) m_tabBar->arrangeItems();
    const QModelIndex index = m_listModel->indexOfCard(changed);
    if (index.isValid()) emit m_listModel->dataChanged(index, index);
    setUINeedsDisplay();
}

QMenu* TCardWindowController::sidebarMenu() {
    // Made at the first opening: most windows never show it.
    if (m_sidebarMenu) return m_sidebarMenu;
    m_sidebarMenu = new QMenu(m_outlineView);
    // Each item carries its action's name for the validation at each opening.
    auto add = [this](const QString& title, const QString& action, auto slot) {
        // The name stored in setData lets validateSidebarMenu enable or disable each item when the
        // menu opens.
        m_sidebarMenu->addAction(title, this, slot)->setData(action);
    };
    const QString newCardAction = QStringLiteral("newCard");
    if (isMemoleaf()) {
        add(QStringLiteral("Add Card"), newCardAction, [this] { newCard(2); });
    } else {
        add(QStringLiteral("Add List Card"), newCardAction, [this] { newCard(1); });
        add(QStringLiteral("Add Jobslate"), newCardAction, [this] { newCard(3); });
        add(QStringLiteral("Add Memoleaf"), newCardAction, [this] { newCard(2); });
    }
    m_sidebarMenu->addSeparator();
    add(QStringLiteral("Detach"), QStringLiteral("contextualMenuDetach"), [this] { contextualMenuDetach(); });
    add(QStringLiteral("Duplicate"), QStringLiteral("contextualMenuDuplicate"),
        [this] { contextualMenuDuplicate(); });
    add(QStringLiteral("Remove..."), QStringLiteral("contextualMenuRemove"),
        [this] { contextualMenuRemove(); });
    connect(m_sidebarMenu, &QMenu::aboutToShow, this, [this] { validateSidebarMenu(); });
    return m_sidebarMenu;
}

void TCardWindowController::updateBottomBar() {
    // Glyphs black, or white on a dark card; a toggle that is off halfway to the card's colour, yet
    // still standing out from it as a control must (3:1).
    const QColor on = isDarkStyle() ? QColor(Qt::white) : QColor(Qt::black);
    const QColor card = selectedCard() ? selectedCard()->GetColor() : QColor(Qt::white);
    // Integer halving of each channel. Black on a white card gives (127,127,127), which
    // readableColor then adjusts until it reaches 3:1 contrast against the card.
    const QColor half((on.red() + card.red()) / 2, (on.green() + card.green()) / 2,
                      (on.blue() + card.blue()) / 2);
    const QColor off = ColorUtilities::readableColor(half, card, 3.0);
    // barIcon caches each colour combination, so redrawing for an unchanged card reuses the same
    // icons.
    m_addCardButton->setIcon(barIcon(QStringLiteral("AddTemplate"), on));
    m_removeCardButton->setIcon(barIcon(QStringLiteral("RemoveTemplate"), on));
    m_toggleSideBarButton->setIcon(barIcon(QStringLiteral("SideBarTemplate"), on, off));
    m_toggleListButton->setIcon(barIcon(QStringLiteral("ListTemplate"), on, off));
    m_toggleForecastButton->setIcon(barIcon(QStringLiteral("ForecastTemplate"), on, off));
    m_toggleImportantButton->setIcon(barIcon(QStringLiteral("ImportantTemplate"), on, off));
}

bool TCardWindowController::isBottomBarHidden() const {
    return m_bottomView->isHidden();
}

void TCardWindowController::toggleBottomBar() {
    // The layout gives the split view the bar's room (less the overlap) when the bar goes.
    if (isBottomBarHidden()) {
        m_bottomView->show();
        // Redrawn on show because updateApperance skips the bar while it is hidden, so its colours
        // may be out of date.
        updateBottomBar();
    } else {
        m_bottomView->hide();
    }
    card()->SetBottomBarHidden(isBottomBarHidden());
}

void TCardWindowController::toggleFloating() {
    // The flag is flipped on the card before the level is worked out from it.
    card()->SetFloating(!card()->IsFloating());
    WindowLevel::setLevel(window(), GetFloatingWindowLevel(card()));
}

void TCardWindowController::toggleFullScreen() {
    if (window()->isFullScreen())
        window()->showNormal();
    else
        window()->showFullScreen();
}

void TCardWindowController::windowStateChanged() {
    const bool fullScreen = window()->isFullScreen();
    // Only a real change gets through, so each notification below is posted once per switch.
    if (fullScreen == m_fullScreen) return;
    m_fullScreen = fullScreen;
    // The close and miniaturize buttons cannot be used in full screen. Zoom stays enabled to leave
    // it.
    m_closeButton->setEnabled(!fullScreen);
    m_miniaturizeButton->setEnabled(!fullScreen);
    NotificationCenter::defaultCenter().post(
        fullScreen ? kWindowWillEnterFullScreenNotification : kWindowDidExitFullScreenNotification, this);
    if (fullScreen) {
        // On entering full screen, the visible content recalculates its rows if it supports that.
        if (TCardContentViewController* content = contentControllerFor(selectedCard()))
            if (content->respondsToRecalculateRows()) content->recalculateRows();
    } else {
        // On leaving full screen, the tab bar drops its clipping and re-lays out all its items.
        m_tabBar->resetClipping();
        m_tabBar->arrangeItemsByIgnoringClippping();
    }
    updateTheme();
}

void TCardWindowController::windowDidResignKey() {
    // Posted with no sender, so every observer of the name hides its info buttons.
    NotificationCenter::defaultCenter().post(QStringLiteral("hideInfoButtons"), nullptr);
}

void TCardWindowController::windowWillClose() {
    // Cancels calls scheduled under this controller. A deletion after a drag is keyed differently
    // and is cancelled in the destructor.
    Scheduler::shared().cancelAll(this);
    // A window closed in full screen leaves it: previews must not wait for it for ever.
    if (std::exchange(m_fullScreen, false))
        NotificationCenter::defaultCenter().post(kWindowDidExitFullScreenNotification, this);
    if (m_tabBar) m_tabBar->setDelegate(nullptr);
    if (!card()) return;
    // Every card in the window's tree, its own card included, is treated as a TCard. Each one
    // whose view is a content controller is told that it is closing.
    for (TObject* object : *card()->GetAllChildrenIncludingSelf())
        if (auto* content = dynamic_cast<TCardContentViewController*>(
                static_cast<TCard*>(object)->GetViewRepresentation()))
            content->cardWillClose();
}
