#include "platform/Questions.h"
#include "platform/app/MessageBoxAlertPresenter.h"
#include "utilities/widgets/ControlUtilities.h"
#include "utilities/widgets/NSColoredScroller.h"
#include "utilities/widgets/WindowUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ColoredScroller, DrawsItsTrackAndKnobInTheirColours) {
    std::unique_ptr<NSColoredScroller> scroller(
        NSColoredScroller::verticalScroller(NSColoredScroller::ControlSize::Regular, Qt::red, Qt::blue));
    scroller->setRange(0, 100);
    scroller->setPageStep(100);
    scroller->setValue(0);
    scroller->resize(16, 200);
    const QImage image = scroller->grab().toImage();
    const QRect knob = scroller->knobRect();
    ASSERT_TRUE(knob.isValid());
    EXPECT_GE(knob.height(), 100); // no arrows take room: the knob spans half the track or more
    EXPECT_EQ(image.pixelColor(knob.center()), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, knob.center().y()), QColor(Qt::blue)); // the inset shows the track
    EXPECT_EQ(scroller->trackRadius(), 8);
    EXPECT_EQ(scroller->knobRadius(), 6);
    scroller->setControlSize(NSColoredScroller::ControlSize::Mini);
    EXPECT_EQ(scroller->knobRadius(), 2);
}

TEST(ColoredScroller, OrientationFollowsTheFrame) {
    std::unique_ptr<NSColoredScroller> plain(NSColoredScroller::scroller());
    EXPECT_FALSE(plain->isVertical());
    plain->resize(10, 30);
    EXPECT_TRUE(plain->isVertical());
    std::unique_ptr<NSColoredScroller> across(
        NSColoredScroller::horizontalScroller(NSColoredScroller::ControlSize::Small));
    EXPECT_FALSE(across->isVertical());
    EXPECT_EQ(across->sliderColor(), QColor(Qt::white));
    EXPECT_EQ(across->knobInset(), 2);
}

TEST(SplitView, SliderPositionAndCollapsing) {
    QSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(400, 100);
    splitter.setSizes({150, 250});
    splitter.show();
    EXPECT_FALSE(SplitViewUtilities::isCollapsed(&splitter));
    EXPECT_EQ(SplitViewUtilities::sliderPosition(&splitter), splitter.sizes()[0]);
    EXPECT_NEAR(splitter.sizes()[0], 150, 2);
    SplitViewUtilities::setRightPaneCollapsed(&splitter, true);
    EXPECT_TRUE(SplitViewUtilities::isCollapsed(&splitter));
    EXPECT_EQ(SplitViewUtilities::sliderPosition(&splitter),
              SplitViewUtilities::maxPossiblePosition(&splitter));
    SplitViewUtilities::setRightPaneCollapsedRestorePosition(&splitter, false, 200);
    EXPECT_EQ(SplitViewUtilities::sliderPosition(&splitter), 200);
    SplitViewUtilities::setLeftPaneCollapsed(&splitter, true);
    EXPECT_EQ(SplitViewUtilities::sliderPosition(&splitter), 0);
    SplitViewUtilities::setLeftPaneCollapsed(&splitter, false);
    EXPECT_EQ(SplitViewUtilities::sliderPosition(&splitter),
              SplitViewUtilities::minPossiblePosition(&splitter) + 100);
}

TEST(Controls, CheckedStatesCountOnlyOn) {
    QCheckBox box;
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(ButtonUtilities::checkedState(&box));
    ButtonUtilities::setChecked(&box, true);
    EXPECT_TRUE(ButtonUtilities::checkedState(&box));

    QMenu menu;
    bool ran = false;
    QAction* item = MenuItemUtilities::itemWithTitleActionTargetTag(
        "Open", [&] { ran = true; }, &menu, 7);
    menu.addAction(item);
    EXPECT_EQ(MenuItemUtilities::tag(item), 7);
    EXPECT_TRUE(item->shortcut().isEmpty());
    item->trigger();
    EXPECT_TRUE(ran);
    MenuUtilities::setMenuItemCheckedAtIndex(&menu, true, 0);
    MenuUtilities::setMenuItemCheckedAtIndex(&menu, true, 5);
    EXPECT_TRUE(MenuItemUtilities::checkedState(item));
}

TEST(Controls, PopupFindsByTagAndRepresentedObject) {
    QComboBox popup;
    popup.addItem("Red");
    popup.setItemData(0, 3, PopupButtonUtilities::kTagRole);
    popup.addItem("Blue");
    popup.setItemData(1, 9, PopupButtonUtilities::kTagRole);
    popup.setItemData(1, QStringLiteral("blue"), PopupButtonUtilities::kRepresentedObjectRole);
    EXPECT_EQ(PopupButtonUtilities::itemWithTag(&popup, 9), 1);
    EXPECT_EQ(PopupButtonUtilities::itemWithTag(&popup, 4), -1);
    PopupButtonUtilities::selectItemWithRepresentedObject(&popup, QStringLiteral("blue"));
    EXPECT_EQ(PopupButtonUtilities::tagOfSelectedItem(&popup), 9);
}

TEST(Controls, BoxEnablesItsControlsOnly) {
    QGroupBox box;
    auto* field = new QLineEdit(&box);
    auto* label = new QLabel(&box);
    BoxUtilities::setEnabled(&box, false);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    QLineEdit tokens;
    tokens.setText(" work, home ,, ");
    EXPECT_EQ(TokenFieldUtilities::tokens(&tokens), (QStringList{"work", "home"}));
}

TEST(Controls, SearchFieldGetsItsClearButtonWithItsFirstText) {
    QLineEdit field;
    SearchFieldUtilities::addClearButtonWithFirstText(&field);
    EXPECT_FALSE(field.isClearButtonEnabled());
    field.setText(QStringLiteral("a"));
    EXPECT_TRUE(field.isClearButtonEnabled());
    field.clear();
    EXPECT_TRUE(field.isClearButtonEnabled());
}

TEST(Events, ModifiersAndReturnKeys) {
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    const QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a");
    EXPECT_TRUE(EventUtilities::isReturnKey(&enter));
    EXPECT_EQ(EventUtilities::keyUnicode(&enter), 3);
    EXPECT_TRUE(EventUtilities::isReturnKey(&ret));
    EXPECT_FALSE(EventUtilities::isReturnKey(&a));
    EXPECT_TRUE(EventUtilities::isCommandKeyDown(&a));
    EXPECT_TRUE(EventUtilities::isOptionKeyDown(&a));
    EXPECT_FALSE(EventUtilities::isControlKeyDown(&a));
    EXPECT_EQ(EventUtilities::keyChar(&a), 'a');
    const auto moved = EventUtilities::mouseEventWithType(QEvent::MouseMove);
    EXPECT_EQ(moved->type(), QEvent::MouseMove);
    EXPECT_EQ(moved->modifiers(), Qt::NoModifier);
    EXPECT_GE(EventUtilities::timeSinceLastEvent(), 0);
}

TEST(Events, ADigitOfAnyScriptIsTakenAsTheFieldsOwn) {
    const struct {
        QLocale locale;
        const char16_t* typed;
        const char16_t* shown;
    } cases[] = {{QLocale::c(), u"\u0663\u0660", u"30"}, // Arabic-Indic into Latin digits
                 {QLocale::c(), u"\u06F7\u0967", u"71"}, // Persian and Devanagari
                 {QLocale::c(), u"12", u"12"},           // the field's own, as they are
                 {QLocale(QLocale::Arabic, QLocale::Egypt), u"42", u"\u0664\u0662"}};
    for (const auto& c : cases) {
        QLineEdit field;
        field.setLocale(c.locale);
        EventUtilities::acceptDigitsOfAnyScript(&field);
        const QString typed = QString::fromUtf16(c.typed);
        for (const QChar digit : typed) {
            // As a keyboard of that script sends it: the digit's text, no Latin key code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(digit));
            QApplication::sendEvent(&field, &press);
        }
        EXPECT_EQ(field.text(), QString::fromUtf16(c.shown)) << qPrintable(typed);
    }
}

TEST(MessageBoxAlerts, InformativeTextIsPlainAndTheClickedButtonIsAnswered) {
    QWidget window;
    window.show();
    MessageBoxAlertPresenter presenter;
    Alert alert{"Sheet", "100% <b>done</b>", {"Ok", "Cancel"}, Alert::Style::Warning};
    int answer = 0;
    presenter.beginSheet(alert, &window, [&](int chosen) { answer = chosen; });
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "100% <b>done</b>");
    QPushButton* cancel = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel") cancel = qobject_cast<QPushButton*>(b);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(answer, NSAlertSecondButtonReturn);
}

// A question stands over its window; over a window that is not shown (a choice answered without
// showing its window) it stands in the middle of the screen, not in a corner.
TEST(MessageBoxAlerts, AQuestionStandsOverItsWindowOrInTheMiddleOfTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MessageBoxAlertPresenter presenter;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "a shown window" : "a window not shown");
        QWidget window;
        window.setGeometry(QRect(screen.topLeft() + QPoint(40, 40), QSize(320, 200)));
        if (shown) window.show();
        presenter.beginSheet(
            {"Existing Folder", "Use it?", {"Use Folder", "Cancel"}, Alert::Style::Informational}, &window,
            {});
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        const QPoint middle = box->frameGeometry().center();
        if (shown) {
            EXPECT_TRUE(window.frameGeometry().contains(middle)) << middle.x() << "," << middle.y();
        } else {
            EXPECT_LE((middle - screen.center()).manhattanLength(), 2) << middle.x() << "," << middle.y();
        }
        box->done(QDialog::Rejected);
    }
}

TEST(MessageBoxAlerts, EscapeAndCloseAnswerCancelOrNothing) {
    struct Case {
        QStringList buttons;
        int answer; // for Escape and for the close button alike
    };
    const Case cases[] = {
        {{"Yes", "No", "Cancel"}, NSAlertThirdButtonReturn},
        {{"Ok", "Cancel"}, NSAlertSecondButtonReturn},
        // Never "Yes" (or any other button) picked for the person.
        {{"No", "Yes"}, NSModalResponseAbort},
        {{"Ok"}, NSModalResponseAbort},
    };
    const std::pair<const char*, std::function<void(QMessageBox*)>> ways[] = {
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"close", [](QMessageBox* box) { box->close(); }},
    };
    MessageBoxAlertPresenter presenter;
    for (const Case& c : cases) {
        for (const auto& [way, end] : ways) {
            QWidget window;
            window.show();
            int answer = 0;
            presenter.beginSheet({"Keep which version?", "", c.buttons, Alert::Style::Informational}, &window,
                                 [&](int chosen) { answer = chosen; });
            auto* box = window.findChild<QMessageBox*>();
            ASSERT_NE(box, nullptr);
            end(box);
            EXPECT_EQ(answer, c.answer) << c.buttons.join(',').toStdString() << " " << way;
            // The modal form answers alike.
            QWidget other;
            other.show();
            QTimer::singleShot(0, &other, [&] {
                if (auto* modal = other.findChild<QMessageBox*>()) end(modal);
            });
            EXPECT_EQ(presenter.runModal({"Keep which version?", "", c.buttons, Alert::Style::Informational},
                                         &other),
                      c.answer)
                << c.buttons.join(',').toStdString() << " " << way << " (modal)";
        }
    }
}

// A question that comes on its own while the person types: shown once typing has paused, and the keys
// of a row (Return, Enter, space, also after a Tab) answer nothing, in either form.
TEST(MessageBoxAlerts, UnpromptedQuestionsWaitForATypingPauseAndNoTypingAnswersThem) {
    MessageBoxAlertPresenter presenter;
    Alert alert{"Resolve Conflict", "", {"No", "Yes"}, Alert::Style::Informational};
    alert.unprompted = true;
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "sheet");
        QWidget window;
        window.show();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&window, Qt::Key_A); // typing just now
        qint64 shownAfter = -1;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = window.findChild<QMessageBox*>();
            if (!box || !box->isVisible()) return;
            poll.stop();
            shownAfter = clock.elapsed();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab,
                                      Qt::Key_Space, Qt::Key_Backtab, Qt::Key_Space}) {
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
                EXPECT_TRUE(box->isVisible()) << key;
            }
            // Once the person paused with the question shown, Tab reaches its buttons.
            if (modal) {
                QTest::qWait(MessageBoxAlertPresenter::kTypingPauseMs + 300);
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Tab);
                EXPECT_TRUE(qobject_cast<QAbstractButton*>(box->focusWidget()));
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Yes") button->click();
        });
        poll.start();
        int answer = 0;
        if (modal) {
            answer = presenter.runModal(alert, &window);
        } else {
            presenter.beginSheet(alert, &window, [&](int chosen) { answer = chosen; });
            for (int i = 0; i < 200 && answer == 0; ++i) QTest::qWait(20);
        }
        EXPECT_EQ(answer, NSAlertSecondButtonReturn);
        EXPECT_GE(shownAfter, MessageBoxAlertPresenter::kTypingPauseMs - 50);
    }
}

TEST(MessageBoxAlerts, AModalAlertWhoseWindowGoesAwayMeanwhileReturns) {
    auto* window = new QWidget;
    window->show();
    QTimer::singleShot(0, qApp, [window] { delete window; }); // runs inside the box's own loop
    MessageBoxAlertPresenter presenter;
    EXPECT_EQ(presenter.runModal({"Closing", "", {"Ok", "Cancel"}, Alert::Style::Warning}, window),
              NSModalResponseAbort);
}

TEST(MessageBoxAlerts, AQuestionNobodyAnswersIsNeverAnsweredWithItsFirstButton) {
    MessageBoxAlertPresenter presenter;
    const Alert alert{"Delete the sheet?", "", {"OK", "Cancel"}, Alert::Style::Warning};
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // runs inside the box's own loop
    };
    const Case cases[] = {
        // What the signal handler did: end every loop.
        {"every loop ended", [] { QCoreApplication::exit(0); }},
        {"quit asked for", [] { Questions::requestQuit(); }},
    };
    for (const Case& c : cases) {
        int answer = 0;
        bool openMeanwhile = false;
        // Inside the application's loop, as in the program, so ending every loop ends it too.
        QTimer::singleShot(0, qApp, [&] {
            QTimer::singleShot(0, qApp, [&] {
                openMeanwhile = Questions::isOpen();
                c.meanwhile();
            });
            answer = presenter.runModal(alert);
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        EXPECT_TRUE(openMeanwhile) << c.name;
        EXPECT_EQ(answer, NSModalResponseAbort) << c.name;
        EXPECT_FALSE(Questions::isOpen()) << c.name;
    }
    // Once a quit was asked for, nothing is shown.
    EXPECT_EQ(presenter.runModal(alert), NSModalResponseAbort);
    const QWidgetList shown = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(shown.cbegin(), shown.cend(),
                             [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }));
    Questions::reset();
}

} // namespace
