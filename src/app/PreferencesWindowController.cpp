/*
 * Builds and runs the preferences window. One controller, made lazily, owns a tabbed window with
 * General, Fonts, Tasks and Dashboard panes. Most controls are bound both ways to the settings
 * store: each is filled from the stored value, filled again through defaults().observe when its
 * key changes, and writes back on user action. The m_updating flag marks writes made by the code
 * itself, so handlers skip them instead of writing them back. Closing the window destroys it,
 * clears the shared pointer and schedules the controller's deletion, so the next
 * sharedController() builds a fresh window. The desktop options can mirror the system desktop
 * picture through a reader that can be replaced.
 */
#include "PreferencesWindowController.h"

#include "model/Globals.h"
#include "model/Preferences.h"
#include "model/Themes.h"
#include "model/ui/ModelWidgets.h"
#include "platform/AlertPresenter.h"
#include "platform/DisplaySession.h"
#include "platform/PanelPresenter.h"
#include "platform/UserDefaults.h"
#include "platform/hotkeys/HotKeyBackend.h"
#include "utilities/FontUtilities.h"
#include "utilities/StringPathUtilities.h"
#include "utilities/UserDefaultsUtilities.h"
#include "windows/WindowLevel.h"
#include "windows/side/DesktopPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The one controller: set by sharedController(), cleared when its window is destroyed or the
// controller is deleted.
TPreferenceWindowController* g_shared = nullptr;
// The same picture the desktop window shows.
SystemDesktopPicture desktopsPicture() {
    // With no current picture the result is a default SystemDesktopPicture. A picture without
    // scaling gets -1, which tagForScaling maps to tag 0.
    const std::optional<DesktopPicture> picture = DesktopPictureProvider::shared().current();
    if (!picture) return {};
    return {picture->path, picture->scaling.value_or(-1), QColor()};
}

// Called by updateDesktopOptions; setSystemDesktopPictureReader swaps it, and giving it null
// restores desktopsPicture.
std::function<SystemDesktopPicture()> g_desktopPictureReader = desktopsPicture;

// Settings key and row title of each font row, in the order the Fonts pane lists them.
const QList<std::pair<QString, QString>>& fontKeys() {
    static const QList<std::pair<QString, QString>> keys = {
        {kPreferenceKeyListFont, QStringLiteral("List")},
        {kPreferenceKeyTaskFont, QStringLiteral("Tasks")},
        {kPreferenceKeyNoteFont, QStringLiteral("Notes")},
        {kPreferenceKeyPlainTextFont, QStringLiteral("Plain Text")},
        {kPreferenceKeySideBarFont, QStringLiteral("Side Bar")},
        {kPreferenceKeyTabFont, QStringLiteral("Tabs")},
    };
    return keys;
}

void setWellColour(QPushButton* well, const QColor& colour) {
    // The icon shows the colour, and the "colour" property keeps it so the colour dialog opens at
    // the well's current value.
    well->setIcon(QIcon(QPixmap::fromImage(ColorWellImage(colour))));
    well->setProperty("colour", colour);
}

// Tags of the picture's scaling pop-up for the desktop's scaling values.
int tagForScaling(int scaling) {
    // The values are indexes into the Scaling pop-up (Fit, Fill, Stretch, Centre, No Picture). For
    // example scaling 3 gives index 1, Fill. An unknown value gives -1, which leaves the pop-up as
    // it is.
    switch (scaling) {
    case -1:
    case 0:
        return 0;
    case 3:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return -1;
    }
}

// Each field of the form (the first in a row of several) named by its label, as a screen reader
// reads it: a combo box would otherwise be read by its value. Fields named already keep their name.
void nameFieldsByLabels(QFormLayout* form) {
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        // Rows added with a single widget, such as check boxes, have no label item and are
        // skipped.
        if (!text || !field) continue;
        QWidget* widget = field->widget();
        // When the field is a layout, its first widget is named (the read-only field of a folder
        // or font row).
        if (!widget && field->layout())
            for (int i = 0; i < field->layout()->count() && !widget; ++i)
                widget = field->layout()->itemAt(i)->widget();
        // Drops mnemonic ampersands and a trailing colon, e.g. "Sheet folder:" becomes "Sheet
        // folder".
        QString name = text->text().remove(QLatin1Char('&'));
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        if (widget && widget->accessibleName().isEmpty()) widget->setAccessibleName(name);
    }
}

} // namespace

TPreferenceWindowController* TPreferenceWindowController::sharedController() {
    // Created on first use without a parent; its lifetime is tied to its window through the
    // destroyed connection in the constructor.
    if (!g_shared) g_shared = new TPreferenceWindowController;
    return g_shared;
}

bool TPreferenceWindowController::hasSharedController() {
    return g_shared != nullptr;
}

void TPreferenceWindowController::setSystemDesktopPictureReader(
    std::function<SystemDesktopPicture()> reader) {
    g_desktopPictureReader = reader ? std::move(reader) : desktopsPicture;
}

UserDefaults& TPreferenceWindowController::defaults() const {
    return UserDefaults::standardUserDefaults();
}

QStringList TPreferenceWindowController::themes() {
    QStringList names;
    for (TTheme* theme : TTheme::Standard()) names << theme->GetName();
    return names;
}

TPreferenceWindowController::TPreferenceWindowController() {
    m_window = new QWidget;
    // Closing deletes the window, and its destroyed signal then removes the controller too.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setWindowTitle(QStringLiteral("Preferences"));
    connect(m_window, &QObject::destroyed, this, [this] {
        // Guard so a controller made later is not cleared by this one going away.
        if (g_shared == this) g_shared = nullptr;
        // Deferred, because the controller's own slot is running inside the window's destroyed
        // signal.
        deleteLater();
    });
    tabView = new QTabWidget(m_window);
    tabView->addTab(makeGeneralPane(), QStringLiteral("General"));
    tabView->addTab(makeFontsPane(), QStringLiteral("Fonts"));
    tabView->addTab(makeTasksPane(), QStringLiteral("Tasks"));
    tabView->addTab(makeDesktopPane(), QStringLiteral("Dashboard"));
    auto* layout = new QVBoxLayout(m_window);
    layout->addWidget(tabView);
    // The window takes the height of the selected pane, its top edge in place.
    connect(tabView, &QTabWidget::currentChanged, m_window, [this] {
        m_window->adjustSize();
        // A new size can change which kept-above windows the frame overlaps, so the level is
        // worked out again.
        updateLevel(QGuiApplication::applicationState());
    });
    // Kept above only while the program is in front: behind another program it is an ordinary window.
    connect(qApp, &QGuiApplication::applicationStateChanged, m_window, [this](Qt::ApplicationState state) {
        // While hidden the level is left alone; showWindow sets it before showing.
        if (m_window->isVisible()) updateLevel(state);
    });
    // Escape closes it, as settings windows close; the shortcut recorder keeps Escape while it records.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), m_window), &QShortcut::activated, m_window,
            &QWidget::close);
    updateDesktopOptions();
}

// An ordinary window (in front of the cards of dashboard mode too), but while the program is active in
// front of any window kept above others that it overlaps (a side window, a floating card).
void TPreferenceWindowController::updateLevel(Qt::ApplicationState state) {
    // Starts at the normal level. Only while active is it raised to the highest of each visible
    // overlapping stay-on-top window's level and normal+1. For example, one overlapping window at
    // normal+3 gives normal+3; an overlapping one at the normal level still gives normal+1.
    qint32 front = WindowLevel::kNormalLevel;
    const QRect frame = m_window->frameGeometry();
    if (state == Qt::ApplicationActive)
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != m_window && other->isVisible() && other->frameGeometry().intersects(frame) &&
                other->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                front = std::max({front, WindowLevel::level(other), WindowLevel::kNormalLevel + 1});
    WindowLevel::setLevel(m_window, front);
}

TPreferenceWindowController::~TPreferenceWindowController() {
    if (g_shared == this) g_shared = nullptr;
    delete m_colourPanel;
}

void TPreferenceWindowController::showWindow() {
    // On first showing centred on the screen of the active window.
    if (!m_window->isVisible()) {
        m_window->adjustSize();
        const QWidget* active = QApplication::activeWindow();
        QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            QRect frame(QPoint(), m_window->frameGeometry().size());
            frame.moveCenter(area.center());
            // Keeps the title bar on screen when the window is taller than the area. Example: an
            // area from 0 to 1000 and a 1200-high frame centre to a top of -100, which is moved to
            // 0.
            frame.moveTop(std::max(frame.top(), area.top()));
            m_window->move(frame.topLeft());
        }
    }
    updateLevel(Qt::ApplicationActive); // it is brought in front below
    // The hint's visibility is checked again each time the window is shown.
    showHotKeyHint();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QCheckBox* TPreferenceWindowController::boundCheckBox(const QString& title, const QString& key) {
    auto* box = new QCheckBox(title);
    // Fills the box now, and again whenever the key changes.
    auto show = [this, box, key] { box->setChecked(defaults().boolForKey(key)); };
    show();
    defaults().observe(key, box, show);
    connect(box, &QCheckBox::toggled, box, [this, key](bool on) {
        // Writes only on a real change, so the toggled signal raised by the observer's setChecked
        // does not write the same value back.
        if (defaults().boolForKey(key) != on) defaults().setBoolForKey(on, key);
    });
    return box;
}

QComboBox* TPreferenceWindowController::boundPopup(const QStringList& titles, const QString& key) {
    auto* popup = new QComboBox;
    popup->addItems(titles);
    auto show = [this, popup, key] {
        popup->setCurrentIndex(static_cast<int>(defaults().integerForKey(key)));
    };
    show();
    defaults().observe(key, popup, show);
    // activated is raised only by user choice, not by setCurrentIndex, so refreshes from the
    // observer never write.
    connect(popup, &QComboBox::activated, popup, [this, key](int index) {
        if (defaults().integerForKey(key) != index) defaults().setIntegerForKey(index, key);
    });
    return popup;
}

QPushButton* TPreferenceWindowController::colourWell(const QString& key) {
    auto* well = new QPushButton;
    auto show = [this, well, key] {
        // A key with no colour is shown as white.
        setWellColour(well, UserDefaultsUtilities::colorForKey(defaults(), key).value_or(Qt::white));
    };
    show();
    defaults().observe(key, well, show);
    connect(well, &QPushButton::clicked, well, [this, well, key] {
        // Opens at the colour the well shows. Each colour change is stored at once, and the
        // observer then repaints the well. The dialog deletes itself on close.
        auto* dialog = new QColorDialog(well->property("colour").value<QColor>(), m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        connect(dialog, &QColorDialog::currentColorChanged, well, [this, key](const QColor& colour) {
            UserDefaultsUtilities::setColorForKey(defaults(), colour, key);
        });
        dialog->open();
    });
    return well;
}

QWidget* TPreferenceWindowController::makeGeneralPane() {
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);

    sheetFolderField = new QLineEdit;
    // Changed only through Choose...; it shows the stored path with the home folder shortened to a
    // tilde.
    sheetFolderField->setReadOnly(true);
    auto showFolder = [this] {
        sheetFolderField->setText(StringPathUtilities::stringByAbbreviatingWithTildeInPath(
            defaults().stringForKey(kPreferenceKeySheetFolder)));
    };
    showFolder();
    defaults().observe(kPreferenceKeySheetFolder, sheetFolderField, showFolder);
    auto* choose = new QPushButton(QStringLiteral("Choose..."));
    choose->setAccessibleName(QStringLiteral("Choose Sheet Folder"));
    connect(choose, &QPushButton::clicked, this, &TPreferenceWindowController::chooseSheetFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(sheetFolderField, 1);
    folderRow->addWidget(choose);
    form->addRow(QStringLiteral("Sheet folder:"), folderRow);

    shortcutRecorder = new QKeySequenceEdit;
    shortcutRecorder->setClearButtonEnabled(true);
    // The field that takes the keys, named as its row.
    if (auto* keys = shortcutRecorder->findChild<QLineEdit*>())
        keys->setAccessibleName(QStringLiteral("Activation hot key"));
    showHotKey();
    defaults().observe(kPreferenceKeyActivationHotKey, shortcutRecorder, [this] { showHotKey(); });
    connect(shortcutRecorder, &QKeySequenceEdit::keySequenceChanged, this,
            [this](const QKeySequence& sequence) {
                // Set by showHotKey, so a sequence loaded from the settings is not stored again.
                if (m_updating) return;
                QVariantMap combo;
                if (!sequence.isEmpty()) {
                    // Only the first key combination is kept. For example Ctrl+Shift+K is stored
                    // as keyCode Qt::Key_K and modifierFlags Ctrl|Shift as an integer. A cleared
                    // recorder gives an empty map, which removes the setting.
                    const QKeyCombination key = sequence[0];
                    combo = {{QStringLiteral("keyCode"), static_cast<qint64>(key.key())},
                             {QStringLiteral("modifierFlags"),
                              static_cast<qint64>(key.keyboardModifiers().toInt())}};
                }
                keyComboDidChange(combo);
            });
    form->addRow(QStringLiteral("Activation hot key:"), shortcutRecorder);
    // The text names the program and its executable's file name; showHotKeyHint decides whether it
    // is shown.
    hotKeyHint = new QLabel(
        QStringLiteral("On this desktop the key may reach %1 only while one of its windows is in front. "
                       "To bring %1 forward from anywhere, add a custom shortcut in the desktop's keyboard "
                       "settings that runs \"%2\".")
            .arg(QCoreApplication::applicationName(),
                 QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    hotKeyHint->setWordWrap(true);
    hotKeyHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), hotKeyHint);
    showHotKeyHint();

    defaultColorPopupButton = new QComboBox;
    showDefaultColor();
    defaults().observe(kPreferenceKeyDefaultCardColor, defaultColorPopupButton,
                       [this] { showDefaultColor(); });
    // The entry carrying "changeCardColor:" opens the colour panel instead of storing anything.
    // Other entries are passed through a temporary action so that defaultCardColorChanged handles
    // them as menu items.
    connect(defaultColorPopupButton, &QComboBox::activated, this, [this](int index) {
        const QVariant data = defaultColorPopupButton->itemData(index);
        if (data.toString() == QLatin1String("changeCardColor:")) {
            changeCardColor();
            return;
        }
        QAction item;
        item.setData(data);
        defaultCardColorChanged(&item);
    });
    form->addRow(QStringLiteral("Default card colour:"), defaultColorPopupButton);

    defaultCalendarPopupButton = new QComboBox;
    showCalendar();
    defaults().observe(kPreferenceKeyDefaultCardCalendar, defaultCalendarPopupButton,
                       [this] { showCalendar(); });
    connect(defaultCalendarPopupButton, &QComboBox::activated, this,
            &TPreferenceWindowController::defaultCalendarChanged);
    form->addRow(QStringLiteral("Calendar for tasks:"), defaultCalendarPopupButton);

    auto* theme = new QComboBox;
    theme->addItems(themes());
    auto showTheme = [this, theme] {
        theme->setCurrentText(defaults().stringForKey(kPreferenceKeyDefaultCardTheme));
    };
    showTheme();
    defaults().observe(kPreferenceKeyDefaultCardTheme, theme, showTheme);
    // Stores the theme's name, not its index; showTheme selects by that text.
    connect(theme, &QComboBox::activated, theme, [this, theme] {
        defaults().setObjectForKey(theme->currentText(), kPreferenceKeyDefaultCardTheme);
    });
    form->addRow(QStringLiteral("Card theme:"), theme);

    form->addRow(
        boundCheckBox(QStringLiteral("Animate card transitions"), kPreferenceKeyAnimateCardTransitions));
    form->addRow(boundCheckBox(QStringLiteral("Hide windows when inactive"), kPreferenceHideOnDeactive));
    form->addRow(boundCheckBox(QStringLiteral("Snap windows to grid"), kPreferenceKeySnapToGrid));

    portalLevel1Button = new QCheckBox(QStringLiteral("Important news and fixes"));
    portalLevel2Button = new QCheckBox(QStringLiteral("Updates"));
    portalLevel3Button = new QCheckBox(QStringLiteral("Tips and offers"));
    for (QCheckBox* box : {portalLevel1Button, portalLevel2Button, portalLevel3Button}) {
        // clicked is raised only by the user, so showPortalLevel's setChecked calls never write.
        connect(box, &QCheckBox::clicked, this, [this, box] { portalLevelChanged(box); });
        form->addRow(box);
    }
    showPortalLevel();
    // The observation is registered on the first box alone, but showPortalLevel refreshes all
    // three.
    defaults().observe(kPreferenceKeyPortalLevel, portalLevel1Button, [this] { showPortalLevel(); });
    nameFieldsByLabels(form);
    return pane;
}

QWidget* TPreferenceWindowController::makeFontsPane() {
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    for (const auto& [key, title] : fontKeys()) {
        auto* field = new QLineEdit;
        field->setReadOnly(true);
        // Lets showFont find the field of a key.
        fontFields[key] = field;
        showFont(key);
        // The init-capture copies the key, because structured bindings cannot be captured directly
        // in C++17.
        defaults().observe(key, field, [this, key = key] { showFont(key); });
        auto* choose = new QPushButton(QStringLiteral("Select..."));
        choose->setAccessibleName(QStringLiteral("Select %1").arg(title));
        connect(choose, &QPushButton::clicked, this, [this, key = key] { chooseFont(key); });
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(choose);
        form->addRow(title + QLatin1Char(':'), row);
    }
    nameFieldsByLabels(form);
    return pane;
}

QWidget* TPreferenceWindowController::makeTasksPane() {
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    QComboBox* style = boundPopup({QStringLiteral("None"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                                   QStringLiteral("Strikethrough")},
                                  kPreferenceKeyCompletedTaskStyle);
    completedTaskStyleColorWell = colourWell(kPreferenceKeyCompletedTaskColor);
    completedTaskStyleColorWell->setAccessibleName(QStringLiteral("Completed tasks' colour"));
    // The well is enabled only for a style other than None, and this keeps it in step when the
    // style key changes.
    defaults().observe(kPreferenceKeyCompletedTaskStyle, completedTaskStyleColorWell,
                       [this] { completedTaskStyleChanged(); });
    completedTaskStyleChanged();
    auto* row = new QHBoxLayout;
    row->addWidget(style, 1);
    row->addWidget(completedTaskStyleColorWell);
    form->addRow(QStringLiteral("Completed tasks:"), row);
    form->addRow(boundCheckBox(QStringLiteral("Completing a task completes its subtasks"),
                               kPreferenceKeyCompletionAffectsChildren));
    form->addRow(
        boundCheckBox(QStringLiteral("Show dates in the side bar"), kPreferenceKeyShowDatesInSideBar));
    nameFieldsByLabels(form);
    return pane;
}

QWidget* TPreferenceWindowController::makeDesktopPane() {
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    form->addRow(boundCheckBox(QStringLiteral("Dashboard mode"), kPreferenceKeyDashboardMode));
    form->addRow(boundCheckBox(QStringLiteral("Animate dashboard transitions"),
                               kPreferenceKeyAnimateDashboardTransitions));
    form->addRow(boundCheckBox(QStringLiteral("Fade the desktop"), kPreferenceKeyDashboardDesktopFading));
    form->addRow(
        boundCheckBox(QStringLiteral("Shadows in animations"), kPreferenceKeyEnableAnimationShadows));
    QCheckBox* inherit =
        boundCheckBox(QStringLiteral("Use the desktop's picture"), kPreferenceKeyDesktopInheritFromSystem);
    form->addRow(inherit);
    desktopImageView = new NSEditableImageView;
    desktopImageView->setMinimumSize(160, 100);
    // The view reports a chosen picture through imageViewChangedNewPath.
    desktopImageView->setDelegate(this);
    desktopImageView->setChoosesImage(true);
    desktopImageView->setDirectoryURL(QStringLiteral("/usr/share/backgrounds"));
    form->addRow(QStringLiteral("Picture:"), desktopImageView);
    desktopImageModeButton =
        boundPopup({QStringLiteral("Fit"), QStringLiteral("Fill"), QStringLiteral("Stretch"),
                    QStringLiteral("Centre"), QStringLiteral("No Picture")},
                   kPreferenceKeyDesktopBackgroundImageMode);
    form->addRow(QStringLiteral("Scaling:"), desktopImageModeButton);
    desktopColorWell = colourWell(kPreferenceKeyDesktopColor);
    form->addRow(QStringLiteral("Colour:"), desktopColorWell);
    for (const QString& key :
         {kPreferenceKeyDesktopInheritFromSystem, kPreferenceKeyDesktopBackgroundImageMode})
        // After the change: the defaults take no write while they tell of one.
        defaults().observe(key, pane, [this] {
            // Skipped while updateDesktopOptions writes these keys itself, so it does not schedule
            // itself again. Queued, so it runs after the current change notice is over.
            if (!m_updating)
                QMetaObject::invokeMethod(this, &TPreferenceWindowController::updateDesktopOptions,
                                          Qt::QueuedConnection);
        });
    nameFieldsByLabels(form);
    return pane;
}

void TPreferenceWindowController::showFont(const QString& key) {
    // A key with no readable font leaves the field's text as it was.
    if (const std::optional<QFont> font = UserDefaultsUtilities::fontForKey(defaults(), key))
        fontFields[key]->setText(FontUtilities::nameAndSizeString(*font));
}

void TPreferenceWindowController::chooseFont(const QString& key) {
    auto* dialog =
        new QFontDialog(UserDefaultsUtilities::fontForKey(defaults(), key).value_or(QFont()), m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(key);
    // Stores each font as it is picked, not only when the dialog closes.
    connect(dialog, &QFontDialog::currentFontChanged, this,
            [this, key](const QFont& font) { fontChanged(key, font); });
    dialog->open();
}

void TPreferenceWindowController::fontChanged(const QString& key, const QFont& font) {
    UserDefaultsUtilities::setFontForKey(defaults(), font, key);
    showFont(key);
}

void TPreferenceWindowController::showDefaultColor() {
    // Rebuilds the pop-up from a fresh card colour menu each time. Separators are copied, the item
    // tagged -1 becomes the "changeCardColor:" entry, and a "Random" entry with no data is added
    // last.
    const std::optional<QColor> stored =
        UserDefaultsUtilities::colorForKey(defaults(), kPreferenceKeyDefaultCardColor);
    defaultColorPopupButton->clear();
    QMenu* menu =
        ModelWidgets::CardColorMenu(QStringLiteral("defaultCardColorChanged:"), stored.value_or(QColor()));
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            defaultColorPopupButton->insertSeparator(defaultColorPopupButton->count());
            continue;
        }
        const bool other = item->property("tag").toInt() == -1;
        defaultColorPopupButton->addItem(item->icon(), item->text(),
                                         other ? QVariant(QStringLiteral("changeCardColor:")) : item->data());
    }
    // The menu is owned here and deleted once its items are copied.
    delete menu;
    defaultColorPopupButton->insertSeparator(defaultColorPopupButton->count());
    defaultColorPopupButton->addItem(QStringLiteral("Random"));
    // Selects the first entry whose colour equals the stored one, or "Random" when nothing is
    // stored. A stored colour that matches no entry gives -1, no selection.
    int selected = -1;
    for (int i = 0; i < defaultColorPopupButton->count(); ++i) {
        const QVariant data = defaultColorPopupButton->itemData(i);
        const bool random =
            !data.isValid() && defaultColorPopupButton->itemText(i) == QLatin1String("Random");
        if ((stored && data.typeId() == QMetaType::QColor && data.value<QColor>() == *stored) ||
            (!stored && random)) {
            selected = i;
            break;
        }
    }
    defaultColorPopupButton->setCurrentIndex(selected);
}

void TPreferenceWindowController::defaultCardColorChanged(QAction* item) {
    const QVariant data = item->data();
    // Entries without a colour, such as Random, remove the key instead.
    if (data.typeId() == QMetaType::QColor)
        UserDefaultsUtilities::setColorForKey(defaults(), data.value<QColor>(),
                                              kPreferenceKeyDefaultCardColor);
    else
        defaults().removeObjectForKey(kPreferenceKeyDefaultCardColor);
}

void TPreferenceWindowController::changeCardColor() {
    // Only one panel at a time: the previous one is deleted before the new one opens.
    delete m_colourPanel;
    auto* panel = new QColorDialog(
        UserDefaultsUtilities::colorForKey(defaults(), kPreferenceKeyDefaultCardColor).value_or(Qt::white),
        m_window);
    panel->setOption(QColorDialog::ShowAlphaChannel);
    connect(panel, &QColorDialog::currentColorChanged, this, &TPreferenceWindowController::changeColor);
    m_colourPanel = panel;
    panel->open();
}

void TPreferenceWindowController::changeColor(const QColor& colour) {
    UserDefaultsUtilities::setColorForKey(defaults(), colour, kPreferenceKeyDefaultCardColor);
}

void TPreferenceWindowController::showCalendar() {
    defaultCalendarPopupButton->clear();
    // Each calendar action is copied into the pop-up and then deleted.
    for (QAction* item : ModelWidgets::AvailableCalendarsForEvent()) {
        defaultCalendarPopupButton->addItem(item->icon(), item->text(), item->data());
        delete item;
    }
    int index =
        defaultCalendarPopupButton->findData(defaults().stringForKey(kPreferenceKeyDefaultCardCalendar));
    // Falls back to the default calendar when the stored one is not listed; if that is missing
    // too, the index stays -1.
    if (index < 0) index = defaultCalendarPopupButton->findData(DefaultCardCalendarIdentifier());
    defaultCalendarPopupButton->setCurrentIndex(index);
}

void TPreferenceWindowController::defaultCalendarChanged(int index) {
    const QVariant identifier = defaultCalendarPopupButton->itemData(index);
    // Entries without an identifier leave the setting unchanged.
    if (identifier.isValid()) defaults().setObjectForKey(identifier, kPreferenceKeyDefaultCardCalendar);
}

void TPreferenceWindowController::completedTaskStyleChanged() {
    // Style 0 is "None", the first pop-up entry.
    completedTaskStyleColorWell->setEnabled(defaults().integerForKey(kPreferenceKeyCompletedTaskStyle) > 0);
}

void TPreferenceWindowController::showPortalLevel() {
    // Bits 1, 2 and 4 belong to the three boxes in order; for example 5 checks the first and the
    // third.
    const qint64 level = defaults().integerForKey(kPreferenceKeyPortalLevel);
    portalLevel1Button->setChecked(TestBitmask(level, 1));
    portalLevel2Button->setChecked(TestBitmask(level, 2));
    portalLevel3Button->setChecked(TestBitmask(level, 4));
}

void TPreferenceWindowController::portalLevelChanged(QCheckBox* sender) {
    if (sender == portalLevel1Button && !sender->isChecked()) {
        Alert alert;
        alert.style = Alert::Style::Informational;
        alert.buttons = {QStringLiteral("No"), QStringLiteral("Yes")};
        alert.messageText = QStringLiteral("Are you sure you want to disable this notification?");
        alert.informativeText =
            QStringLiteral("If you disable important news we may not be able to contact you with "
                           "special updates or bug fixes in the rare case we need to.");
        // Only "Yes" turns the news off; a question left unanswered keeps it on.
        if (AlertPresenter::shared().runModal(alert, m_window) != NSAlertSecondButtonReturn)
            sender->setChecked(true);
    }
    // Rebuilt from all three boxes; for example the first two checked give 3.
    const qint64 level = (portalLevel1Button->isChecked() ? 1 : 0) +
                         (portalLevel2Button->isChecked() ? 2 : 0) +
                         (portalLevel3Button->isChecked() ? 4 : 0);
    defaults().setIntegerForKey(level, kPreferenceKeyPortalLevel);
}

void TPreferenceWindowController::chooseSheetFolder() {
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    const QString current = defaults().stringForKey(kPreferenceKeySheetFolder);
    // Starts in the folder that contains the current sheet folder.
    if (!current.isEmpty()) panel.directory = QFileInfo(current).absolutePath();
    // Cancelling, or choosing nothing, leaves the setting unchanged.
    if (PanelPresenter::shared().runModal(panel, m_window) != NSModalResponseOK ||
        panel.chosenPaths.isEmpty())
        return;
    defaults().setObjectForKey(panel.chosenPaths.first(), kPreferenceKeySheetFolder);
}

void TPreferenceWindowController::showHotKey() {
    const QVariantMap combo = defaults().dictionaryForKey(kPreferenceKeyActivationHotKey);
    QKeySequence sequence;
    if (!combo.isEmpty())
        sequence = QKeySequence(QKeyCombination(
            Qt::KeyboardModifiers::fromInt(combo.value(QStringLiteral("modifierFlags")).toInt()),
            static_cast<Qt::Key>(combo.value(QStringLiteral("keyCode")).toInt())));
    // Returns when the recorder already shows this sequence, so no keySequenceChanged signal is
    // raised.
    if (shortcutRecorder->keySequence() == sequence) return;
    // Stops the recorder's handler from storing the sequence that was just loaded.
    m_updating = true;
    shortcutRecorder->setKeySequence(sequence);
    m_updating = false;
}

// Where the desktop, not the program, decides which keys come through, or the key comes only while a
// window of ours has the keyboard: the field says how to bind the key in the desktop's settings.
void TPreferenceWindowController::showHotKeyHint() {
    const bool show = DisplaySession::isWaylandSession() || !HotKeyBackend::shared().reachesHiddenProgram();
    hotKeyHint->setVisible(show);
    shortcutRecorder->setToolTip(show ? hotKeyHint->text() : QString());
    shortcutRecorder->setAccessibleDescription(show ? hotKeyHint->text() : QString());
}

void TPreferenceWindowController::keyComboDidChange(const QVariantMap& combo) {
    if (combo.isEmpty())
        defaults().removeObjectForKey(kPreferenceKeyActivationHotKey);
    else
        defaults().setObjectForKey(combo, kPreferenceKeyActivationHotKey);
    // The hot key handler gets the same map at once; an empty map goes to it as well.
    TGlobalHotKey::SharedHandler()->UpdateGlobalHotKey(TGlobalHotKey::kActivationHotKey, combo);
}

// With inherit on, the view, pop-up and well show the system picture and those values are written
// into the settings, so the stored values match it. The picture controls are then disabled. With
// it off, the stored picture is shown. m_updating spans the writes, so the observers do not queue
// another pass.
void TPreferenceWindowController::updateDesktopOptions() {
    const bool inherit = defaults().boolForKey(kPreferenceKeyDesktopInheritFromSystem);
    m_updating = true;
    if (inherit) {
        const SystemDesktopPicture picture = g_desktopPictureReader();
        desktopImageView->setImage(picture.path.isEmpty() ? QImage() : QImage(picture.path));
        const int tag = tagForScaling(picture.scaling);
        // An unknown scaling keeps the current entry, and that entry's index is what gets stored.
        if (tag >= 0) desktopImageModeButton->setCurrentIndex(tag);
        // desktopsPicture gives no fill colour, so there the well and setting become white.
        const QColor fill = picture.fill.isValid() ? picture.fill : QColor(Qt::white);
        setWellColour(desktopColorWell, fill);
        defaults().setIntegerForKey(desktopImageModeButton->currentIndex(),
                                    kPreferenceKeyDesktopBackgroundImageMode);
        if (picture.path.isEmpty())
            defaults().removeObjectForKey(kPreferenceKeyDesktopBackgroundImage);
        else
            defaults().setObjectForKey(picture.path, kPreferenceKeyDesktopBackgroundImage);
        UserDefaultsUtilities::setColorForKey(defaults(), fill, kPreferenceKeyDesktopColor);
        desktopImageView->setEnabled(false);
    } else {
        const QString path = defaults().stringForKey(kPreferenceKeyDesktopBackgroundImage);
        desktopImageView->setImage(path.isEmpty() ? QImage() : QImage(path));
        // Mode 4 is "No Picture", which disables the picture view.
        desktopImageView->setEnabled(defaults().integerForKey(kPreferenceKeyDesktopBackgroundImageMode) != 4);
    }
    desktopImageModeButton->setEnabled(!inherit);
    desktopColorWell->setEnabled(!inherit);
    m_updating = false;
}

void TPreferenceWindowController::imageViewChangedNewPath(NSEditableImageView*, const QString& path) {
    // The path chosen in the picture view is stored as it comes.
    defaults().setObjectForKey(path, kPreferenceKeyDesktopBackgroundImage);
}
