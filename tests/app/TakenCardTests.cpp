#include "AppTestSupport.h"

#include "model/Card.h"
#include "model/Globals.h"
#include "platform/ApplicationInfo.h"
#include "platform/calendar/FakeEventStore.h"
#include "windows/cardwindow/GenericCardWindowController.h"
#include "windows/richtext/TextSpellChecker.h"

#include <QCoreApplication>
#include <QTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo sheet as a first start copies it, open with its windows shown.
class TakenCardTest : public AppControllerTest {
protected:
    void SetUp() override {
        AppControllerTest::SetUp();
        SetEventStore(store);
        defaults.setBoolForKey(true, kPreferenceKeyContinuousSpellCheckingEnabled);
        manager()->Close();
        const QDir samples(ApplicationInfo::resourcePath(QStringLiteral("Sheets/demo.qxsheet")));
        demo = folder + QStringLiteral("/demo.qxsheet");
        QDir().mkpath(demo);
        for (const QString& name : samples.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(samples.filePath(name), demo + QLatin1Char('/') + name));
        sheet = manager()->RegisterSheet(demo);
        ASSERT_NE(sheet, nullptr);
        manager()->Open(sheet);
        settle();
    }
    void TearDown() override {
        AppControllerTest::TearDown();
        SetEventStore(nullptr);
    }
    // What follows a window shown: drawn, the dictionary read and the text marked with it, every delay
    // (a save's, a preview's) run.
    void settle() {
        for (TCardControllerProtocol* controller : manager()->GetControllers()) {
            auto* window = dynamic_cast<TGenericCardWindowController*>(controller);
            if (window && window->window()) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
            }
        }
        if (TTextSpellChecker::isAvailable()) {
            EXPECT_TRUE(QTest::qWaitFor([] { return TTextSpellChecker::isLoaded(); }, 20000));
        }
        QCoreApplication::processEvents();
        scheduler.scheduler.advance(10);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeEventStore> store = FakeEventStore::create();
    QString demo;
    TSheet* sheet = nullptr;
};

// Each card another device retitled is taken and shown here: showing it marks nothing changed, so it
// is not written back, and the other device finds its own version and has nothing to ask about.
TEST_F(TakenCardTest, ACardTakenFromAnotherDeviceIsShownAndNotWrittenBack) {
    QStringList titles;
    for (TObject* card : *sheet->GetCards()) titles << static_cast<TCard*>(card)->GetTitle();
    ASSERT_EQ(titles, (QStringList{"Welcome", "Ideas", "Notes"}));
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        // GIVEN the card's file rewritten by another device
        TCard* mine = nullptr;
        for (TObject* card : *sheet->GetCards())
            if (static_cast<TCard*>(card)->GetTitle() == title) mine = static_cast<TCard*>(card);
        ASSERT_NE(mine, nullptr);
        const QString uuid = mine->GetUUID();
        const QString file = sheet->GetCardPath(uuid);
        const QByteArray theirs =
            readAll(file).replace(QStringLiteral("<string>%1</string>").arg(title).toUtf8(),
                                  QStringLiteral("<string>%1 elsewhere</string>").arg(title).toUtf8());
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(theirs);
        }
        TTextSpellChecker::releaseDictionary();

        // WHEN the sheet takes it, shows it and the program does what follows
        sheet->ResolveOutsideChanges();
        manager()->ShowArrivedCards();
        settle();

        // THEN the other device's version is shown unchanged here and its file is not written again
        EXPECT_TRUE(alerts.questions().empty());
        TCard* taken = sheet->FindCardWithUUID(uuid);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->GetTitle(), title + QStringLiteral(" elsewhere"));
        EXPECT_NE(manager()->GetController(taken), nullptr);
        EXPECT_FALSE(taken->IsModified());
        controller->saveActiveSheet();
        EXPECT_EQ(readAll(file), theirs);
    }
}

} // namespace
