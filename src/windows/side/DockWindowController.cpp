/*
 * Shows the current sheet's miniaturised cards as tabs in a frameless strip along the top of the
 * main screen's free area. The item bar asks this controller, as data source, for the count and
 * for one tab per card, and reports clicks, drags, moves and resizes back to it as delegate. Each
 * of those can restore a card to its window and reload the bar. reposition sizes the strip from
 * where the sheet browser ends and fades it in while tabs exist, out when none do. Keyboard
 * navigation grabs the keys for the bar, and event filters end it. One shared controller,
 * registered with ModelContracts while it lives.
 */
#include "DockWindowController.h"

#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/Sheet.h"
#include "model/SheetManager.h"
#include "platform/DisplaySession.h"
#include "platform/UserDefaults.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/NSBarItem.h"
#include "toolkit/NSFadeWindowController.h"
#include "toolkit/NSSlideWindowController.h"
#include "toolkit/ScreenProvider.h"
#include "utilities/ImageUtilities.h"
#include "utilities/widgets/FocusRing.h"
#include "windows/Compositor.h"
#include "windows/ThemeView.h"
#include "windows/WindowLevel.h"
#include "windows/cardwindow/GenericCardWindowController.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <climits>

namespace {
TDockController* gShared = nullptr;

QFont tabFont() {
    QFont font;
    font.setPointSizeF(12);
    return font;
}

bool boolPreference(const QString& key) {
    return UserDefaults::standardUserDefaults().boolForKey(key);
}
} // namespace

// Tabs.

TDockItemViewController::TDockItemViewController(TCard* card, QObject* parent)
    : NSViewController(parent), m_card(card) {}

int TDockItemViewController::widthForTitle(const QString& title) {
    // Text width plus 40 for the margins of 12 and 8, the 16-pixel icon and 4 of spacing, capped
    // at kMaximumWidth; a title 100 pixels wide gives a 140-pixel tab.
    return std::min(QFontMetrics(tabFont()).horizontalAdvance(title) + 40, kMaximumWidth);
}

QWidget* TDockItemViewController::loadView() {
    auto* view = new TThemeView(m_card->GetTheme());
    view->setPart(TCardTheme::Tab);
    view->setInput({{QStringLiteral("color"), m_card->GetColor()}});

    QImage icon;
    // Notes and list cards get their theme's row image; other kinds of card leave the icon slot
    // empty.
    if (m_card->IsMember(TMemoleaf::StaticClass()))
        icon = m_card->GetTheme()->GetImage(QStringLiteral("noteRowImage"));
    else if (m_card->IsMember(TListCard::StaticClass()))
        icon = m_card->GetTheme()->GetImage(QStringLiteral("listRowImage"));
    const bool dark = m_card->IsDarkStyle();
    // On a dark card the icon is inverted to match the white title.
    if (dark && !icon.isNull()) icon = ImageUtilities::invertedImage(icon);

    m_imageView = new QLabel(view);
    m_imageView->setFixedSize(16, 16);
    if (!icon.isNull())
        m_imageView->setPixmap(
            QPixmap::fromImage(icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // A title longer than the tab ends in an ellipsis.
    m_titleField = new ElidedLabel(m_card->GetTitle(), view);
    m_titleField->setFont(tabFont());
    QPalette palette = m_titleField->palette();
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    m_titleField->setPalette(palette);

    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(m_imageView);
    layout->addWidget(m_titleField, 1);
    view->resize(widthForTitle(m_card->GetTitle()), kHeight);
    return view;
}

// The shared controller.

TDockController* TDockController::sharedController() {
    if (!gShared) {
        gShared = new TDockController;
        // Registered only when made here; the destructor unregisters it only while it is still the
        // shared one.
        ModelContracts::setDockWindow(gShared);
    }
    return gShared;
}

void TDockController::destroyShared() {
    delete gShared;
    gShared = nullptr;
}

TDockController::TDockController() {
    m_window = new QWidget(nullptr, DisplaySession::sideWindowFlags(Qt::Tool | Qt::FramelessWindowHint |
                                                                    Qt::WindowDoesNotAcceptFocus));
    m_window->setObjectName(QStringLiteral("dockWindow"));
    WindowLevel::showOnAllDesktops(m_window);
    // Not drawn; what the window manager and assistive tools call it.
    m_window->setWindowTitle(QStringLiteral("Minimized Cards"));
    // Translucent only when a compositor runs and window positions are known; otherwise
    // itemBarResized masks the strip to its tabs.
    if (Compositor::isRunning() && DisplaySession::windowPlacesKnown())
        m_window->setAttribute(Qt::WA_TranslucentBackground);
    // Zero width until the first reposition gives it a frame.
    m_window->resize(0, kHeight);
    m_fader = new NSFadeWindowController(m_window, this);
    restoreWindowLevel();

    m_itemBar = new TDockItemBar(m_window);
    m_itemBar->setGeometry(0, 0, 0, kHeight);
    // The bar sizes itself to its tabs; reposition and itemBarResized read its width back.
    m_itemBar->setResizeToWidth(true);
    m_itemBar->setDelegate(this);
    m_itemBar->setDataSource(this);
    m_itemBar->setEdgeInset(4.0);
    m_itemBar->setAnimationDuration(0.0);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TDockController::applicationStateChanged);
}

TDockController::~TDockController() {
    if (gShared == this) {
        gShared = nullptr;
        ModelContracts::setDockWindow(nullptr);
    }
    // The bar is cut off from this controller first, so nothing it does while the window is torn
    // down calls back into a half-destroyed object.
    m_itemBar->setDelegate(nullptr);
    m_itemBar->setDataSource(nullptr);
    delete m_fader; // owns the window
}

void TDockController::setSheet(TSheet* sheet) {
    m_sheet = sheet;
    reload();
    reposition();
}

void TDockController::reload() {
    m_itemBar->reloadData();
    reposition();
}

void TDockController::setSheetBrowser(NSSlideWindowController* browser) {
    // The filter moves from the old browser window to the new one, so only the current browser's
    // Move, Show and Hide events move the strip.
    if (m_sheetBrowser && m_sheetBrowser->window()) m_sheetBrowser->window()->removeEventFilter(this);
    m_sheetBrowser = browser;
    if (browser && browser->window()) browser->window()->installEventFilter(this);
}

double TDockController::positionForSheetBrowser(const NSSlideWindowController* browser) const {
    const QWidget* window = browser ? browser->window() : nullptr;
    // No browser, or a hidden one, gives 0, which frameForStart then pulls up to the screen's left
    // edge.
    if (!window || !window->isVisible()) return 0;
    const double screenLeft = ScreenProvider::shared().availableGeometry(window).left();
    if (browser->slideEdge() != SlideGeometry::Left) return screenLeft;
    if (boolPreference(kPreferenceKeyAutoHideSheetBrowser)) return screenLeft;
    // The strip starts 20 pixels inside the browser's right edge: a browser at x 0 that is 300
    // wide gives 280.
    return window->geometry().x() + window->geometry().width() - 20;
}

QRect TDockController::frameForStart(double x) {
    const QList<QRect> screens = ScreenProvider::shared().availableGeometries();
    // The first free area stands for the main screen; the whole main screen is used only when no
    // free area is reported.
    const QRect screen = screens.isEmpty() ? ScreenProvider::shared().mainScreenGeometry() : screens.first();
    // From the start to the right edge of the main screen's free area, never off it.
    const int left =
        std::clamp(int(x), screen.left(), std::max(screen.left(), screen.x() + screen.width() - kHeight));
    // The width runs to the right edge: a start of 280 on a free area from 0 that is 1920 wide
    // gives a frame 1640 wide. A start too far right is pulled back so at least kHeight of width
    // remains.
    return QRect(left, screen.top(), screen.right() + 1 - left, kHeight);
}

void TDockController::reposition() {
    m_window->setGeometry(frameForStart(positionForSheetBrowser(m_sheetBrowser)));
    // The bar keeps the width it sized itself to; only its position and height are reset.
    m_itemBar->setGeometry(0, 0, m_itemBar->width(), kHeight);
    itemBarResized(m_itemBar);
    // Shown while any tab exists, faded away once the last one is gone.
    if (m_itemBar->count() > 0)
        fadeIn(true);
    else
        fadeOut(true);
}

void TDockController::fadeIn(bool animate) {
    // No fade when the dock animation preference is off, without a compositor, or in dashboard
    // mode unless animation is asked for.
    const bool atOnce = !boolPreference(kPreferenceKeyDockAnimation) ||
                        (boolPreference(kPreferenceKeyDashboardMode) && !animate) || !Compositor::isRunning();
    m_fader->setFadeInDuration(atOnce ? 0 : kFadeDuration);
    // An animated fade of a hidden window starts it at opacity 0, so it does not appear fully
    // drawn before fading.
    if (!atOnce && !m_window->isVisible()) {
        m_window->setWindowOpacity(0);
        m_window->show();
    }
    m_fader->fadeIn(true);
}

void TDockController::fadeOut(bool animate) {
    const bool atOnce = !boolPreference(kPreferenceKeyDockAnimation) ||
                        (boolPreference(kPreferenceKeyDashboardMode) && !animate) || !Compositor::isRunning();
    m_fader->setFadeOutDuration(atOnce ? 0 : kFadeDuration);
    m_fader->fadeOut(true);
}

void TDockController::restoreWindowLevel() {
    setWindowLevel(WindowLevel::kFloatingLevel);
}

void TDockController::setWindowLevel(qint32 level) {
    WindowLevel::setLevel(m_window, level);
}

QRect TDockController::frameForProposedDrop() const {
    // The area just right of the bar's right end, 128 wide and as tall as the bar, in screen
    // coordinates.
    const QPoint origin = m_itemBar->mapToGlobal(QPoint(m_itemBar->width(), 0));
    return QRect(origin, QSize(128, m_itemBar->height()));
}

bool TDockController::restoreCard(TCard* card, std::optional<QPointF> dropPoint) {
    if (!card) return false;
    TSheetManager* manager = TSheetManager::SharedManager();
    // No window is made for a miniaturised card: the flag goes first.
    const bool wasModified = card->IsModified();
    card->SetMiniaturized(false);
    TCardControllerProtocol* controller = manager->GetController(card);
    if (!controller) controller = manager->Instantiate(card, true);
    // Without a window the card stays in the dock, so it is not lost from sight.
    if (!controller) {
        card->SetMiniaturized(true);
        card->SetModified(wasModified);
        return false;
    }
    // A new window clears the card's changes; leaving the dock is one to save.
    card->SetModified(true);
    if (dropPoint) {
        auto* generic = dynamic_cast<TGenericCardWindowController*>(controller);
        // The window is placed so the point where the tab was grabbed ends up under the drop
        // point; only generic card windows are moved.
        if (generic && generic->window()) generic->window()->move((*dropPoint - m_dragOffset).toPoint());
    }
    controller->showWindow();
    return true;
}

// Data source and delegate.

TCard* TDockController::cardOfItem(const NSBarItem* item) {
    // Null for a null item or for one whose view controller is not a dock tab.
    auto* tab = item ? qobject_cast<TDockItemViewController*>(item->viewController()) : nullptr;
    return tab ? tab->card() : nullptr;
}

qint32 TDockController::itemBarItemCount(NSItemBar*) {
    // No sheet gives an empty bar.
    return m_sheet ? qint32(m_sheet->GetMiniaturizedCards()->Count()) : 0;
}

NSBarItem* TDockController::itemBarCreateItemForIndex(NSItemBar*, qint32 index) {
    if (!m_sheet) return nullptr;
    TObjectArray* cards = m_sheet->GetMiniaturizedCards();
    // An index outside the miniaturised cards yields no item.
    if (index < 0 || index >= cards->Count()) return nullptr;
    auto* card = static_cast<TCard*>(cards->GetObjectValue(index));
    auto* tab = new TDockItemViewController(card);
    NSBarItem* item = NSBarItem::initWithViewController(tab);
    // The item is as wide as its tab view, which loadView sized from the title.
    item->setWidth(tab->view()->width());
    return item;
}

QImage TDockController::imageForDraggingItem(NSItemBar*, NSBarItem* item) {
    TCard* card = cardOfItem(item);
    if (!card) return {};
    // A damaged frame in a card file must not ask for a huge image.
    const QSize size = card->GetFrame().size().toSize().boundedTo(QSize(4096, 4096));
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.85);
    // The preview is stretched to the card's frame size at 85 percent opacity, so the drag shows
    // the card at the size it will have.
    painter.drawImage(QRect(QPoint(), size), card->GetPreviewImage());
    return image;
}

void TDockController::willMoveItemToIndex(NSItemBar*, NSBarItem* item, qint64 index) {
    TCard* card = cardOfItem(item);
    if (!card || !m_sheet) return;
    // The bar counts miniaturised cards only; the sheet's order holds every card: the card takes
    // the place of the miniaturised card now at that index.
    TObjectArray* minimised = m_sheet->GetMiniaturizedCards();
    // Worked case: with cards A, B, C, D and B and D miniaturised, dropping D at bar index 0 takes
    // B's sheet index, 1. An index past the miniaturised cards sends the card to the end of the
    // sheet.
    qint64 target = m_sheet->GetCards()->Count();
    if (index >= 0 && index < minimised->Count())
        target = m_sheet->GetCards()->GetIndex(minimised->GetObjectValue(index));
    m_sheet->ReorderCard(card, target);
}

void TDockController::itemBarResized(NSItemBar*) {
    // Without a compositor the window cannot be clear: only the tabs show and take the pointer.
    QRegion tabs;
    if (!Compositor::isRunning())
        for (const NSBarItem* item : m_itemBar->items())
            tabs += item->geometry().translated(m_itemBar->pos());
    // With a compositor the region stays empty, and any earlier mask is cleared.
    if (tabs.isEmpty())
        m_window->clearMask();
    else
        m_window->setMask(tabs);
}

void TDockController::restoreMiniaturizedCard(TCard* card) {
    restoreCard(card);
    // The reload drops the tab of a card that was restored, and repositioning fades the strip out
    // if it was the last; a card that could not be restored keeps its tab.
    reload();
}

void TDockController::itemClicked(NSItemBar*, NSBarItem* item) {
    restoreMiniaturizedCard(cardOfItem(item));
}

void TDockController::itemDoubleClicked(NSItemBar* bar, NSBarItem* item) {
    // As a click (whose first half has restored the card already).
    itemClicked(bar, item);
}

void TDockController::draggingItemWillBeginAtPoint(NSItemBar*, NSBarItem* item, NSDraggingSession*,
                                                   const QPointF& point) {
    // The pointer's position inside the tab when the drag began; restoreCard subtracts it from the
    // drop point.
    m_dragOffset = QPointF(item->mapFromGlobal(point.toPoint()));
}

bool TDockController::draggingItemMovedToPoint(NSItemBar* bar, NSBarItem*, NSDraggingSession*,
                                               const QPointF& point) {
    const bool inside = QRectF(bar->rect()).contains(bar->mapFromGlobal(point.toPoint()));
    // Outside the bar, the copy cursor shows that letting go will open the card there.
    QGuiApplication::changeOverrideCursor(inside ? Qt::ArrowCursor : Qt::DragCopyCursor);
    return true;
}

bool TDockController::draggingItemEndedAtPoint(NSItemBar*, NSBarItem* item, NSDraggingSession*,
                                               const QPointF& point, quint64 operation) {
    QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    // A drop that another target accepted is left to it; only a drop nobody took restores the card
    // at the point.
    if (operation != NSDragOperationNone) return false;
    restoreCard(cardOfItem(item), point);
    reload();
    return true;
}

bool TDockController::beginKeyboardNavigation() {
    // Rebuilt first so the index refers to the tabs now shown; with no tabs there is nothing to
    // navigate.
    reload();
    if (m_itemBar->items().isEmpty()) return false;
    // Shown at once, without the fade, so the ring is visible right away.
    if (!m_window->isVisible()) fadeIn(false);
    // The ring is made once, as a child of the bar, and reused.
    if (!m_keyRing) {
        m_keyRing = new FocusRingView(m_itemBar);
        m_keyRing->setObjectName(QStringLiteral("dockKeyRing"));
    }
    m_itemBar->installEventFilter(this);
    // A click anywhere else ends the navigation, so the keys go where the person clicked.
    qApp->installEventFilter(this);
    // The bar takes the keys without becoming the focus widget, since its window does not accept
    // focus.
    m_itemBar->grabKeyboard();
    showKeyboardIndex(0);
    return true;
}

void TDockController::endKeyboardNavigation() {
    // A negative index means no navigation is running, so a second call does nothing.
    if (m_keyIndex < 0) return;
    m_keyIndex = -1;
    m_itemBar->releaseKeyboard();
    m_itemBar->removeEventFilter(this);
    qApp->removeEventFilter(this);
    if (m_keyRing) m_keyRing->hide();
}

void TDockController::showKeyboardIndex(qint32 index) {
    const QList<NSBarItem*> items = m_itemBar->items();
    if (items.isEmpty()) {
        endKeyboardNavigation();
        return;
    }
    // Held to the tabs with no wrapping: with 3 tabs, -1 gives 0 and INT_MAX gives 2.
    m_keyIndex = std::clamp<qint32>(index, 0, qint32(items.size()) - 1);
    NSBarItem* item = items[m_keyIndex];
    m_keyRing->setGeometry(item->geometry());
    m_keyRing->raise();
    m_keyRing->show();
    // The strip takes the keys without the focus: a screen reader is told the chosen card as the
    // strip's name, and moved onto it.
    if (TCard* card = cardOfItem(item)) {
        m_itemBar->setAccessibleDescription(card->GetTitle());
        m_itemBar->setAccessibleName(card->GetTitle());
        QAccessibleEvent moved(m_itemBar, QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

bool TDockController::keyPressed(int key) {
    switch (key) {
    case Qt::Key_Left:
        showKeyboardIndex(m_keyIndex - 1);
        return true;
    case Qt::Key_Right:
        showKeyboardIndex(m_keyIndex + 1);
        return true;
    case Qt::Key_Home:
        showKeyboardIndex(0);
        return true;
    case Qt::Key_End:
        // showKeyboardIndex clamps INT_MAX to the last tab.
        showKeyboardIndex(INT_MAX);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QList<NSBarItem*> items = m_itemBar->items();
        // The card is taken before the navigation ends, since restoring it reloads the bar and
        // replaces its items.
        TCard* card = m_keyIndex >= 0 && m_keyIndex < items.size() ? cardOfItem(items[m_keyIndex]) : nullptr;
        endKeyboardNavigation();
        if (card) restoreMiniaturizedCard(card);
        return true;
    }
    case Qt::Key_Escape:
    // Keys that move focus or leave end the navigation, and are consumed here.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_F6:
        endKeyboardNavigation();
        return true;
    default:
        return false;
    }
}

bool TDockController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_itemBar && m_keyIndex >= 0) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (keyPressed(key->key())) return true;
            // Any other key ends the navigation and goes where it would have gone without it.
            endKeyboardNavigation();
            if (QWidget* focus = QApplication::focusWidget(); focus && focus != m_itemBar) {
                QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                                key->count());
                QApplication::sendEvent(focus, &again);
            }
            return true;
        }
        // Hiding the bar ends the navigation.
        if (event->type() == QEvent::Hide) endKeyboardNavigation();
    }
    // Presses elsewhere arrive through the application-wide filter that beginKeyboardNavigation
    // installed.
    if (m_keyIndex >= 0 && event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != m_itemBar && !m_itemBar->isAncestorOf(widget)) endKeyboardNavigation();
    }
    if (m_sheetBrowser && watched == m_sheetBrowser->window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Only the strip's frame follows the browser; tabs and fading are left as they are.
        m_window->setGeometry(frameForStart(positionForSheetBrowser(m_sheetBrowser)));
    }
    // Nothing is swallowed here apart from the keys handled above.
    return QObject::eventFilter(watched, event);
}

void TDockController::applicationStateChanged(Qt::ApplicationState state) {
    // Losing activity releases the keyboard grab first.
    if (state != Qt::ApplicationActive) endKeyboardNavigation();
    if (state == Qt::ApplicationActive) {
        if (m_hiddenWhileInactive) m_window->show();
        m_hiddenWhileInactive = false;
        m_keepShownWhileInactive = false;
    } else if (m_window->isVisible() && !m_keepShownWhileInactive && DisplaySession::windowPlacesKnown()) {
        m_hiddenWhileInactive = true;
        m_window->hide();
    }
}
