/*
 * Tests for the card model: creating and editing cards, reading and writing their archives, and
 * decoding picture rows. A card becomes a dictionary through CopyArchive, and a dictionary becomes
 * a card through AllocateFromArchive. Most tests compare those dictionaries, or their plist XML
 * text, with the fixture files or with hand-built archives. The CardTest fixture registers the
 * model classes before anything is read, installs UserDefaults backed by a temporary file so that
 * new cards take their preferences from it, and counts every kCardModifiedNotification in notices.
 * Tests reset notices before the step they measure.
 */
#include "ModelFakes.h"
#include "foundation/Archiver.h"
#include "model/Card.h"
#include "model/CardItems.h"
#include "model/Globals.h"
#include "model/ListCard.h"
#include "model/Memoleaf.h"
#include "model/Preferences.h"
#include "model/Stack.h"
#include "model/Task.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/PlistCodec.h"
#include "platform/UserDefaults.h"
#include "platform/text/RTFDCodec.h"
#include "utilities/UserDefaultsUtilities.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Appends the name to the JOBSLATE_FIXTURES directory plus "/model/", so fixture("outline.qxcard")
// names that file in the model fixtures.
QString fixture(const QString& name) {
    return QStringLiteral(JOBSLATE_FIXTURES "/model/") + name;
}

QVariantMap readPlist(const QString& path) {
    // A failed open is recorded as a test failure naming the path, but the test does not stop
    // here; readAll and the decode still run on whatever the file gave.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Fixtures are binary or XML plists, so the decoded root is taken as a map to compare with
    // what encode returns.
    return PlistCodec::decode(file.readAll()).toMap();
}

template <class T> Ref<T> load(const QString& path) {
    // Load is expected to return 0 on success. The object is built from the loaded archive, and
    // the archiver is released once AllocateFromArchive has built the object.
    TArchiver* archiver = TArchiver::CreateWithPath(path);
    EXPECT_EQ(archiver->Load(), 0);
    TObject* object = AllocateFromArchive(archiver, nullptr);
    archiver->Release();
    // The class is checked with IsMember before the cast, so a fixture of the wrong kind shows up
    // as a failure naming the file.
    EXPECT_TRUE(object && object->IsMember(T::StaticClass())) << path.toStdString();
    // adopt takes over the reference the allocation returned, so the Ref alone owns the object and
    // no extra Release is needed.
    return Ref<T>::adopt(static_cast<T*>(object));
}

QVariantMap encode(TObject* object) {
    // CopyArchive hands back a new archiver, so the map is copied out by value before that
    // archiver is released.
    TArchiver* archiver = object->CopyArchive();
    const QVariantMap dictionary = archiver->CFType();
    archiver->Release();
    return dictionary;
}

std::string xml(const QVariant& value) {
    // Comparing XML text instead of maps gives one string that gtest can show as a readable
    // difference, nested maps and lists included.
    return PlistCodec::toXml(value).toStdString();
}

class CardTest : public ::testing::Test {
protected:
    // Classes must be registered before AllocateFromArchive can map a stored class name to a type,
    // and defaults must be installed before TCard::Create reads its colour preference.
    void SetUp() override {
        RegisterModelClasses();
        UserDefaults::setStandardUserDefaults(&defaults);
        // The lambda captures this, so the observer must be removed in TearDown before the fixture
        // and its counter are destroyed.
        NotificationCenter::defaultCenter().addObserver(this, kCardModifiedNotification, nullptr,
                                                        [this](const Notification&) { ++notices; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(this);
        // Leaves no pointer to the member defaults once it is destroyed with the fixture.
        UserDefaults::setStandardUserDefaults(nullptr);
    }
    QTemporaryDir dir;
    // Members are built in the order they are declared, so dir must come before defaults, whose
    // file path is taken from it.
    UserDefaults defaults{dir.filePath("defaults.plist")};
    // The number of modification notices since the last reset. A card posts one when it passes
    // from unmodified to modified.
    int notices = 0;
    Diagnostics::Capture capture;
};

TEST_F(CardTest, NewCardIsModifiedOnceAndSettersMarkOnlyChanges) {
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Plans")));
    // Creation itself counts as a change: the card starts modified and has already posted exactly
    // one notice.
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(notices, 1);
    // A new card's tab list holds only its own UUID, and that tab is the selected one.
    EXPECT_EQ(card->GetTabIdentifiers(), QStringList{card->GetUUID()});
    EXPECT_EQ(card->GetSelectedTabIdentifier(), card->GetUUID());
    // The UUID must already be all upper case, so it equals its own toUpper.
    EXPECT_EQ(card->GetUUID(), card->GetUUID().toUpper());
    EXPECT_EQ(card->GetFrame(), QRectF(0, 0, 400, 300));
    // The preview image takes its size from the 400 × 300 default frame.
    EXPECT_EQ(card->GetPreviewImage().size(), QSize(400, 300));
    EXPECT_EQ(card->GetThemeName(), "Default");

    // Each entry pairs a write of the value already held (same) with a write of a different value
    // (changed). A null changed, as for theme, checks only the no-op.
    struct Setter {
        const char* name;
        std::function<void(TCard&)> same, changed;
    };
    // Per the "tab" entry, clearing the selected tab to an empty identifier is expected to be no
    // change, and per "add tab", adding the card's own UUID, already in its list, is expected to
    // be no change too.
    const Setter setters[] = {
        {"title", [](TCard& c) { c.SetTitle(c.GetTitle()); }, [](TCard& c) { c.SetTitle("Other"); }},
        {"color", [](TCard& c) { c.SetColor(c.GetColor()); }, [](TCard& c) { c.SetColor(Qt::darkBlue); }},
        {"frame", [](TCard& c) { c.SetFrame(c.GetFrame()); },
         [](TCard& c) {
             c.SetFrame({1, 2, 3, 4});
         }},
        // A screen-relative frame worked out again from the window differs only beyond a float.
        {"frame as stored", [](TCard& c) { c.SetFrame(c.GetFrame().adjusted(0, 0, 1e-9, -1e-9)); },
         [](TCard& c) { c.SetFrame(c.GetFrame().adjusted(0, 0, 0.01, 0)); }},
        {"split", [](TCard& c) { c.SetSplitViewPosition(c.GetSplitViewPosition()); },
         [](TCard& c) { c.SetSplitViewPosition(90); }},
        {"restore", [](TCard& c) { c.SetSplitViewRestorePosition(c.GetSplitViewRestorePosition()); },
         [](TCard& c) { c.SetSplitViewRestorePosition(91); }},
        {"bar", [](TCard& c) { c.SetBottomBarHidden(c.IsBottomBarHidden()); },
         [](TCard& c) { c.SetBottomBarHidden(!c.IsBottomBarHidden()); }},
        {"tab", [](TCard& c) { c.SetSelectedTabIdentifier(""); },
         [](TCard& c) { c.SetSelectedTabIdentifier("X"); }},
        {"float", [](TCard& c) { c.SetFloating(c.IsFloating()); }, [](TCard& c) { c.SetFloating(true); }},
        {"mini", [](TCard& c) { c.SetMiniaturized(c.IsMiniaturized()); },
         [](TCard& c) { c.SetMiniaturized(true); }},
        {"tabs", [](TCard& c) { c.SetTabIdentifiers(c.GetTabIdentifiers()); },
         [](TCard& c) {
             // The changed tab list keeps the card's own UUID first and adds one more identifier,
             // so only the length and contents differ.
             c.SetTabIdentifiers({c.GetUUID(), "T"});
         }},
        {"add tab", [](TCard& c) { c.AddTabIdentifier(c.GetUUID()); },
         [](TCard& c) { c.AddTabIdentifier("N"); }},
        {"theme", [](TCard& c) { c.SetTheme(c.GetTheme()); }, nullptr},
    };
    // Each setter gets its own fresh card, so a change made by one entry cannot hide a missing
    // change in the next.
    for (const Setter& setter : setters) {
        Ref<TCard> fresh = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Fresh")));
        // Clearing the flag after creation lets the same write be checked against an unmodified
        // card. Counting restarts below, so the notice from creation is left out.
        fresh->SetModified(false);
        // A no-op write must leave the modified date as it was, not only the flag.
        const QDateTime stamp = fresh->GetModifiedDate();
        notices = 0;
        setter.same(*fresh);
        EXPECT_FALSE(fresh->IsModified()) << setter.name;
        EXPECT_EQ(fresh->GetModifiedDate(), stamp) << setter.name;
        EXPECT_EQ(notices, 0) << setter.name;
        // Entries without a changing write end here after their no-op check.
        if (!setter.changed) continue;
        setter.changed(*fresh);
        EXPECT_TRUE(fresh->IsModified()) << setter.name;
        // The card is modified already, so this second change must post no notice and the total
        // stays at 1.
        setter.changed(*fresh); // already modified: no second notice
        EXPECT_EQ(notices, 1) << setter.name;
    }
}

// A card's colour components lie in 0..1 however the colour came: a default colour lightened past 1, an
// extended colour, a file's value. A value read from a file and left unchanged is written back as stored.
TEST_F(CardTest, ColourComponentsStayWithinZeroAndOne) {
    // Finds a default colour by its "name" entry. An unknown name yields an invalid QColor, which
    // would fail the expectations below.
    const auto named = [](const char* name) {
        for (const QVariant& entry : DefaultCardColors())
            if (entry.toMap()["name"].toString() == name) return entry.toMap()["color"].value<QColor>();
        return QColor();
    };
    // Starting from black in the extended RGB spec lets components be set outside 0..1. Here red
    // is 1.18, green -0.25 and blue 0.5, which are expected to be stored as 1, 0 and 0.5.
    QColor extended = QColor::fromRgbF(0, 0, 0).toExtendedRgb();
    extended.setRedF(1.18f);
    extended.setGreenF(-0.25f);
    extended.setBlueF(0.5f);
    struct Case {
        const char* name;
        QColor colour;
        float red, green, blue;
    };
    // Expected stored components for each case. Purple and Yellow each have one component expected
    // at exactly 1.0, and extended has one at 1.0 and one at 0.0, so values beyond the range end
    // up at its edge.
    const Case cases[] = {
        {"Purple", named("Purple"), 0.947f, 0.888f, 1.0f},
        {"Yellow", named("Yellow"), 1.0f, 1.0f, 0.883f},
        {"extended", extended, 1.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("c")));
        card->SetColor(c.colour);
        const QVariantMap stored = encode(card.get());
        // Each component written under "color.<part>", alpha included, must lie within 0..1
        // whatever the input.
        for (const char* part : {"red", "green", "blue", "alpha"}) {
            const double value = stored[QStringLiteral("color.") + part].toDouble();
            EXPECT_GE(value, 0.0) << part;
            EXPECT_LE(value, 1.0) << part;
        }
        // A tolerance of 1e-3 leaves room for components held as float.
        EXPECT_NEAR(stored["color.red"].toDouble(), c.red, 1e-3);
        EXPECT_NEAR(stored["color.green"].toDouble(), c.green, 1e-3);
        EXPECT_NEAR(stored["color.blue"].toDouble(), c.blue, 1e-3);
    }

    // Read from a file holding 1.192: 1 here; unchanged, the file's value goes back; changed, the new one.
    QVariantMap file = encode(Ref<TCard>::adopt(TCard::Create(QStringLiteral("c"))).get());
    // Red and green are both set above 1, as a file from elsewhere might hold them.
    file["color.red"] = 1.192;
    file["color.green"] = 1.5;
    TArchiver* archiver = TArchiver::CreateWithDictionary(file);
    // The archive comes from a TCard, so the cast matches its class; the null check below catches
    // a failed read.
    Ref<TCard> read = Ref<TCard>::adopt(static_cast<TCard*>(AllocateFromArchive(archiver, nullptr)));
    archiver->Release();
    ASSERT_NE(read.get(), nullptr);
    // In memory, the out-of-range red is clamped to 1.
    EXPECT_EQ(read->GetColor().redF(), 1.0f);
    // Left unchanged, the colour is written back with the file's own 1.192, not with the clamped
    // 1.
    EXPECT_EQ(encode(read.get())["color.red"].toDouble(), 1.192);
    // A real change drops the stored values: red becomes 0.5, and green becomes the 1.0 just set
    // instead of the file's 1.5.
    read->SetColor(QColor::fromRgbF(0.5f, 1.0f, 0.25f));
    EXPECT_NEAR(encode(read.get())["color.red"].toDouble(), 0.5, 1e-4);
    EXPECT_EQ(encode(read.get())["color.green"].toDouble(), 1.0);
}

TEST_F(CardTest, NewCardsNeverTakeTheLastColourAtRandom) {
    // The last entry of the default colours. Random colours for new cards are expected never to be
    // picked from it.
    const QColor white = DefaultCardColors().last().toMap()["color"].value<QColor>();
    // 200 tries make it very unlikely that a random choice that could land on the last entry would
    // never do so.
    for (int i = 0; i < 200; ++i) {
        Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("c")));
        ASSERT_NE(card->GetColor().rgb(), white.rgb());
    }
    // Stores the colour under kPreferenceKeyDefaultCardColor in the fixture's defaults, which are
    // the standard ones, so the next TCard::Create takes it instead of a random one.
    UserDefaultsUtilities::setColorForKey(defaults, QColor(10, 20, 30), kPreferenceKeyDefaultCardColor);
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("c")));
    // toRgb removes any difference of colour spec, so only the components are compared.
    EXPECT_EQ(card->GetColor().toRgb(), QColor(10, 20, 30));
}

TEST_F(CardTest, FixturesLoadAndSaveWithoutLoss) {
    // The four fixtures cover outline rows, rich text, a stack and keys from a newer writer.
    for (const char* name : {"outline.qxcard", "richtext.qxcard", "stack.qxcard", "newer.qxcard"}) {
        notices = 0;
        Ref<TCard> card = load<TCard>(fixture(name));
        ASSERT_TRUE(card);
        // Reading must neither set the modified flag nor post a notice.
        EXPECT_FALSE(card->IsModified()) << name; // loading is no change
        EXPECT_EQ(notices, 0) << name;
        // Every fixture carries the same stored modification stamp, and reading must keep it
        // instead of taking the current time.
        EXPECT_EQ(card->GetModifiedDate(), QDateTime(QDate(2025, 3, 2), QTime(17, 5, 12), Qt::UTC)) << name;
        // A lossless round trip: encoding the loaded card gives XML identical to the fixture
        // file's own plist.
        EXPECT_EQ(xml(encode(card.get())), xml(readPlist(fixture(name)))) << name;
    }
}

TEST_F(CardTest, OutlineFixtureReadsEveryRowKind) {
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    // The fixture's red is out of range; the colour test above shows the clamp in memory and the
    // stored value written back.
    EXPECT_EQ(card->GetColor().redF(), 1.0f); // 1.192 in the file: clamped, and written back as stored
    // GetAllItems flattens the tree depth first: Groceries, then the two rows under it, then the
    // remaining root rows. That is why the flat list holds ten items while root children are
    // indexed only up to 7.
    TObjectArray* rows = card->GetAllItems();
    QStringList classes;
    for (TObject* row : *rows) classes << row->ClassName();
    EXPECT_EQ(classes, (QStringList{"TListItem", "TListItem", "TListItem", "TSeperatorItem", "TURLAttachment",
                                    "TFileAttachment", "TMailAttachment", "TImageAttachment",
                                    "TCardAttachment", "TListItem"}));
    auto* groceries = static_cast<TListItem*>(card->GetRoot()->GetChild(0));
    EXPECT_EQ(groceries->GetPlainText(), "Groceries");
    EXPECT_EQ(groceries->GetNotes(), "weekly");
    auto* file = static_cast<TFileAttachment*>(card->GetRoot()->GetChild(3));
    // The expected path is built from the home directory of whoever runs the test.
    EXPECT_EQ(file->GetPath(), QDir::homePath() + "/Documents/plan.txt");
    auto* image = static_cast<TImageAttachment*>(card->GetRoot()->GetChild(5));
    // A picture row reports its stored size and has no plain text of its own.
    EXPECT_EQ(image->GetImageSize(), QSizeF(3, 2));
    EXPECT_EQ(image->GetPlainText(), "");
    auto* embedded = static_cast<TCardAttachment*>(card->GetRoot()->GetChild(6));
    ASSERT_NE(embedded->GetCard(), nullptr);
    // The embedded card points back at the attachment row that holds it.
    EXPECT_EQ(embedded->GetCard()->GetAttachedParent(), embedded);

    // Reading a text keeps its bytes; an edit writes new ones.
    const QByteArray before = encode(card.get())["root"]
                                  .toMap()["children"]
                                  .toMap()["system.objects"]
                                  .toList()[0]
                                  .toMap()["text"]
                                  .toByteArray();
    // Asking for the text decodes it, yet the bytes encoded next must be those read from the file,
    // not a fresh encoding.
    groceries->GetText();
    const QVariantMap after = encode(card.get());
    EXPECT_EQ(
        after["root"].toMap()["children"].toMap()["system.objects"].toList()[0].toMap()["text"].toByteArray(),
        before);
    // An edit replaces the stored bytes; decoding them with RTFDCodec must give the new text.
    groceries->SetText(QStringLiteral("Shopping"));
    const QByteArray edited = encode(card.get())["root"]
                                  .toMap()["children"]
                                  .toMap()["system.objects"]
                                  .toList()[0]
                                  .toMap()["text"]
                                  .toByteArray();
    EXPECT_NE(edited, before);
    EXPECT_EQ(RTFDCodec::read(edited)->plainText(), "Shopping");
}

// A row holds its text once: as the bytes read or saved, decoded when asked for, or decoded while
// changed and unsaved. Read rows hold no empty column list.
TEST_F(CardTest, ARowHoldsItsTextAsBytesOrDecodedNeverBoth) {
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    auto* row = static_cast<TListItem*>(card->GetRoot()->GetChild(0));
    const auto storedText = [&] {
        return encode(card.get())["root"]
            .toMap()["children"]
            .toMap()["system.objects"]
            .toList()[0]
            .toMap()["text"]
            .toByteArray();
    };
    const QByteArray read = storedText();
    // A row read without a column list holds null, not an empty list.
    EXPECT_EQ(row->GetColumns(), nullptr);
    EXPECT_FALSE(row->HoldsDecodedText());
    EXPECT_EQ(row->GetPlainText(), "Groceries");
    // GetPlainText decodes for the caller only; the row still holds just the bytes.
    EXPECT_FALSE(row->HoldsDecodedText()) << "decoding keeps nothing";
    EXPECT_EQ(storedText(), read);

    // After an edit the row holds decoded text until the next encode turns it into bytes.
    row->SetText(QStringLiteral("Shopping"));
    EXPECT_TRUE(row->HoldsDecodedText());
    // The copy is taken while the row holds decoded text, so the copy must carry the new text on
    // its own.
    Ref<TListItem> copy = Ref<TListItem>::adopt(static_cast<TListItem*>(row->Copy()));
    // Encoding the card counts as the save that makes the row hold bytes again.
    const QByteArray saved = storedText();
    EXPECT_FALSE(row->HoldsDecodedText()) << "once saved, the bytes are held";
    EXPECT_EQ(row->GetPlainText(), "Shopping");
    EXPECT_EQ(copy->GetPlainText(), "Shopping");
    // Encoding twice in a row gives the same bytes, so the bytes held after a save are reused and
    // not encoded afresh.
    EXPECT_EQ(storedText(), saved);
    EXPECT_EQ(RTFDCodec::read(saved)->plainText(), "Shopping");
}

// A row is written back with the keys it was read with: no child or column list it was read
// without, and the text stored with a picture row, which shows none.
TEST_F(CardTest, RowsWriteBackWhatTheyWereReadWith) {
    // A real 2 × 2 PNG, so the picture row has an image to read.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(2, 2, QImage::Format_ARGB32).save(&buffer, "PNG");
    // Caption text in RTFD form, stored next to the picture even though a picture row shows no
    // text.
    const QByteArray text = RTFDCodec::write(AttributedString(QStringLiteral("caption")));
    // The archive of an empty TObjectArray, used to check that lists read empty come back as empty
    // lists and are not dropped.
    const QVariantMap emptyList{{TArchiver::kClassKey, QStringLiteral("TObjectArray")}};
    struct Case {
        const char* name;
        QVariantMap row;
    };
    const QList<Case> cases = {
        {"without lists", {{TArchiver::kClassKey, QStringLiteral("TListItem")}, {"text", text}}},
        {"with empty lists",
         {{TArchiver::kClassKey, QStringLiteral("TListItem")},
          {"children", emptyList},
          {"columns", emptyList},
          {"text", text}}},
        {"picture with text",
         {{TArchiver::kClassKey, QStringLiteral("TImageAttachment")}, {"image", png}, {"text", text}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArchiver* archiver = TArchiver::CreateWithDictionary(c.row);
        Ref<TObject> row = Ref<TObject>::adopt(AllocateFromArchive(archiver, nullptr));
        archiver->Release();
        ASSERT_TRUE(row);
        // A picture row read with a "text" key still reports empty text.
        if (auto* picture = dynamic_cast<TImageAttachment*>(row.get())) {
            EXPECT_TRUE(picture->GetText().isEmpty());
        }
        // The row is written twice, so the first write must change nothing the second one writes.
        for (int save = 0; save < 2; ++save) {
            const QVariantMap written = encode(row.get());
            // value() of a missing key gives an invalid QVariant. A key absent when read must
            // therefore be absent when written, and a key present must come back equal.
            for (const char* key : {"children", "columns", "text"})
                EXPECT_EQ(written.value(key), c.row.value(key)) << key << " save " << save;
        }
    }
}

// Identities from any file come back exactly as read, however they are held.
TEST(CompactIdentity, GivesBackWhatWasSet) {
    // Upper, lower and braced forms of one UUID, an all-zero form, a non-UUID string and an empty
    // one. Each must come back with exactly the text it was given.
    for (const QString& text :
         {QStringLiteral("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"),
          QStringLiteral("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"),
          QStringLiteral("{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}"),
          QStringLiteral("00000000-0000-0000-0000-000000000000"), QStringLiteral("row-7"), QString()}) {
        CompactIdentity identity;
        identity.set(text);
        EXPECT_EQ(identity.text(), text);
        EXPECT_EQ(identity.isEmpty(), text.isEmpty()) << qPrintable(text);
        // The copy is taken before the original is changed; its text must stay the old one.
        CompactIdentity copy(identity);
        identity.set(QStringLiteral("changed"));
        EXPECT_EQ(copy.text(), text) << "a copy holds its own";
    }
    // New identities, whatever their digits, in the form Qt gives them.
    for (int i = 0; i < 200; ++i) {
        // New identities are upper case and without braces, the form a QUuid round trip gives
        // them.
        const QString made = NewUUIDString();
        ASSERT_EQ(made, QUuid::fromString(made).toString(QUuid::WithoutBraces).toUpper());
        // Random UUIDs from Qt go through set and text unchanged too, whatever their digits.
        const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        for (const QString& text : {made, other}) {
            CompactIdentity identity;
            identity.set(text);
            ASSERT_EQ(identity.text(), text);
        }
    }
}

// Unknown keys come back as read wherever they sort among the known ones, and so does a known key kept
// because it could not be read; a known number is written back exactly as stored.
TEST(KeptArchiveKeys, TakeKeepAndRestore) {
    // Five stored keys of different types: an int, a double, two strings and a list.
    const QVariantMap stored{{"a", 1}, {"b", 0.1}, {"c", "x"}, {"d", "text"}, {"e", QVariantList{1, 2}}};
    TArchiver* archiver = TArchiver::CreateWithDictionary(stored);
    KeptArchiveKeys kept;
    // Keys named in the set are the ones the reader understands. All others, here a, c and e, are
    // kept to be written back.
    kept.take(archiver, QSet<QString>{"b", "d"});
    EXPECT_TRUE(kept.keeps("a") && kept.keeps("c") && kept.keeps("e"));
    EXPECT_FALSE(kept.keeps("b") || kept.keeps("d"));
    // A known key can still be kept later, as when its value could not be read.
    kept.keep(archiver, "d");
    // Keeping a key twice must still write it only once.
    kept.keep(archiver, "a"); // kept already: once
    TArchiver* written = TArchiver::Create();
    kept.restore(written);
    // b was read as 0.1, so it is written back with exactly the stored value, not one narrowed to
    // float.
    kept.writeReal(written, "b", 0.1);
    // f was never read, so its value goes out as a float: the double read back equals
    // double(0.1f).
    kept.writeReal(written, "f", 0.1); // never read: as a float
    // a, c, d and e from restore, plus b and f from writeReal, make six entries.
    EXPECT_EQ(written->Count(), 6);
    for (const char* key : {"a", "b", "c", "d", "e"}) EXPECT_EQ(written->GetValue(key), stored[key]) << key;
    EXPECT_EQ(written->GetValue("f").toDouble(), double(0.1f));
    written->Release();
    archiver->Release();
}

TEST_F(CardTest, UnknownThemesAndKeysSurviveAnEdit) {
    Ref<TListCard> card = load<TListCard>(fixture("newer.qxcard"));
    // The theme named in the file is not installed, so the card is drawn with Default yet still
    // reports the stored name.
    EXPECT_EQ(card->GetTheme()->GetName(), "Default");
    EXPECT_EQ(card->GetThemeName(), "Not Installed Here");
    card->SetTitle("Edited here");
    static_cast<TListItem*>(card->GetRoot()->GetChild(0))->SetText(QStringLiteral("Changed"));
    // The title and one row's text are edited first, so these checks show that edits do not drop
    // unknown data.
    const QVariantMap saved = encode(card.get());
    // An edit that leaves the theme alone writes back the uninstalled theme's name, not Default.
    EXPECT_EQ(saved["theme"].toString(), "Not Installed Here");
    EXPECT_EQ(saved["future.version"].toInt(), 7);
    EXPECT_EQ(saved["futureLayout"].toMap()["name"].toString(), "grid");
    // The first row's own unknown keys: a list of two tags and a flag.
    const QVariantMap row = saved["root"].toMap()["children"].toMap()["system.objects"].toList()[0].toMap();
    EXPECT_EQ(row["futureTags"].toList().size(), 2);
    EXPECT_TRUE(row["future.flag"].toBool());
    // A copied row keeps them too, apart from the row it was copied from.
    Ref<TListItem> copy =
        Ref<TListItem>::adopt(static_cast<TListItem*>(card->GetRoot()->GetChild(0)->Copy()));
    // Emptying the source's root before encoding the copy shows that the copy holds its own kept
    // keys.
    card->GetRoot()->RemoveAllChildren();
    const QVariantMap copied = encode(copy.get());
    EXPECT_EQ(copied["futureTags"].toList().size(), 2);
    EXPECT_TRUE(copied["future.flag"].toBool());
}

TEST_F(CardTest, RowsWithoutViewsAndEmbeddedCardsMarkTheirCard) {
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    // The first row under Groceries, which has no view; its edit must still reach the card.
    auto* milk = static_cast<TListItem*>(card->GetRoot()->GetChild(0)->GetChild(0));
    milk->SetText(QStringLiteral("Oat milk"));
    EXPECT_TRUE(card->IsModified());
    // Exactly one notice: the card's first change from unmodified.
    EXPECT_EQ(notices, 1);

    card->SetModified(false);
    auto* embedded = static_cast<TCardAttachment*>(card->GetRoot()->GetChild(6));
    // A change inside the embedded card marks the card that holds it.
    static_cast<TMemoleaf*>(embedded->GetCard())->SetText(QStringLiteral("New note"));
    EXPECT_TRUE(card->IsModified());

    card->SetModified(false);
    // Folding a row counts as a change to the card.
    card->GetRoot()->GetChild(0)->SetExpanded(false);
    EXPECT_TRUE(card->IsModified());

    // A free row marks nothing.
    Ref<TListItem> free = Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("x")));
    free->SetText(QStringLiteral("y"));
    // A row that belongs to no card has no card to mark, and editing it is still expected to work.
    EXPECT_EQ(free->GetCard(), nullptr);
}

TEST_F(CardTest, EmbeddedCardsMarkTheirHolderAfterEverySave) {
    // GIVEN a loaded card whose embedded card was edited and the card then saved (its flag cleared)
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    auto* embedded =
        static_cast<TMemoleaf*>(static_cast<TCardAttachment*>(card->GetRoot()->GetChild(6))->GetCard());
    // The first edit marks the holder; ClearModifiedForAll then clears the flags as a save does.
    embedded->SetText(QStringLiteral("First"));
    ASSERT_TRUE(card->IsModified());
    // Clears the holder and its embedded cards, so the next edit is seen as a new change.
    card->ClearModifiedForAll();
    // WHEN the embedded card changes again
    embedded->SetText(QStringLiteral("Second"));
    // THEN the holder is marked again
    EXPECT_TRUE(card->IsModified());

    // A new card (modified from the start) embedded in a row marks its holder too.
    Ref<TMemoleaf> fresh = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("fresh")));
    // A new TMemoleaf starts modified; wrapping it in a row and clearing all flags checks that it
    // still reaches its holder later.
    Ref<TCardAttachment> row = Ref<TCardAttachment>::adopt(TCardAttachment::Create(fresh.get()));
    card->GetRoot()->AddChild(row.get());
    card->ClearModifiedForAll();
    // A new TMemoleaf starts as rich text, so switching it off is a real change.
    fresh->SetRichText(false);
    EXPECT_TRUE(card->IsModified());

    // A card embedded in its own outline marks itself once and stops.
    Ref<TListCard> loop = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("loop")));
    // The card is embedded in its own outline, so marking it must stop after one round instead of
    // going on forever.
    Ref<TCardAttachment> self = Ref<TCardAttachment>::adopt(TCardAttachment::Create(loop.get()));
    loop->GetRoot()->AddChild(self.get());
    loop->ClearModifiedForAll();
    loop->SetTitle(QStringLiteral("again"));
    EXPECT_TRUE(loop->IsModified());
    // The attachment refers to loop and loop's root holds the attachment, so the pair could never
    // be freed without this.
    loop->GetRoot()->RemoveAllChildren(); // breaks the reference loop
}

TEST_F(CardTest, LoadedColourSetAgainIsNoChange) {
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    // Setting the clamped colour it already reports is no change, and the file's out-of-range
    // value must still be written back unchanged.
    card->SetColor(card->GetColor());
    EXPECT_FALSE(card->IsModified());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(xml(encode(card.get())), xml(readPlist(fixture("outline.qxcard"))));
}

TEST_F(CardTest, ThemeChoiceOverAnUninstalledThemeMarksTheCard) {
    Ref<TListCard> card = load<TListCard>(fixture("newer.qxcard"));
    ASSERT_EQ(card->GetThemeName(), "Not Installed Here");
    // The card is drawn with Default already, but choosing it explicitly marks the card and
    // replaces the stored name.
    card->SetTheme(card->GetTheme()); // the user picks "Default", which the card is drawn with
    EXPECT_TRUE(card->IsModified());
    EXPECT_EQ(encode(card.get())["theme"].toString(), "Default");
}

TEST_F(CardTest, ChildrenOfTheWrongKindAreDropped) {
    // GIVEN a card whose tabs hold a row, and a row whose children hold a card
    Ref<TListCard> source = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("s")));
    Ref<TListItem> row = Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("row")));
    Ref<TCard> tab = Ref<TCard>::adopt(TCard::Create(QStringLiteral("tab")));
    const QVariantMap rowArchive = encode(row.get());
    const QVariantMap tabArchive = encode(tab.get());
    QVariantMap dictionary = encode(source.get());
    QVariantMap children = dictionary["children"].toMap();
    children["system.objects"] = QVariantList{rowArchive, tabArchive};
    dictionary["children"] = children;
    QVariantMap root = dictionary["root"].toMap();
    // hostileRow nests the plain row's archive under a card's archive, so only the second of its
    // children has the right kind.
    QVariantMap hostileRow = rowArchive;
    QVariantMap rowChildren = hostileRow["children"].toMap();
    rowChildren["system.objects"] = QVariantList{tabArchive, rowArchive};
    hostileRow["children"] = rowChildren;
    QVariantMap rootChildren = root["children"].toMap();
    rootChildren["system.objects"] = QVariantList{hostileRow};
    root["children"] = rootChildren;
    dictionary["root"] = root;
    // WHEN it is read
    TArchiver* archiver = TArchiver::CreateWithDictionary(dictionary);
    Ref<TListCard> card =
        Ref<TListCard>::adopt(static_cast<TListCard*>(AllocateFromArchive(archiver, nullptr)));
    archiver->Release();
    // THEN tabs are cards and rows are rows, so walking them as such is safe
    ASSERT_TRUE(card);
    // Of the two tabs, only the card survives; the row is dropped.
    ASSERT_EQ(card->ChildCount(), 1);
    EXPECT_TRUE(card->GetChild(0)->IsMember(TCard::StaticClass()));
    ASSERT_EQ(card->GetRoot()->ChildCount(), 1);
    TTreeNode* kept = card->GetRoot()->GetChild(0);
    // The kept row keeps only its row child; the card placed among its children is gone.
    ASSERT_EQ(kept->ChildCount(), 1);
    EXPECT_TRUE(kept->GetChild(0)->IsMember(TListItem::StaticClass()));
    // Dropping entries while reading is not a change: neither the card nor any card beneath it is
    // marked.
    EXPECT_FALSE(card->IsModified());
    // The cast to TCard holds because only cards are left among the children.
    for (TObject* node : *card->GetAllChildrenIncludingSelf())
        EXPECT_FALSE(static_cast<TCard*>(node)->IsModified());
}

TEST_F(CardTest, PreviewOfAHugeOrBrokenFrameStaysSmall) {
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("p")));
    // Frames with a huge width, a huge height, a NaN width and a negative width.
    const QRectF frames[] = {{0, 0, 1e6, 10}, {0, 0, 20, 1e300}, {0, 0, qQNaN(), 50}, {0, 0, -5, 10}};
    for (const QRectF& frame : frames) {
        card->SetFrame(frame);
        const QSize size = card->GetPreviewImage().size();
        // Whatever the frame, each side of the preview stays at most 8192 pixels.
        EXPECT_LE(size.width(), 8192) << frame.width();
        EXPECT_LE(size.height(), 8192) << frame.width();
    }
}

TEST_F(CardTest, CardsAndRootsOfUnknownKindsAreWrittenBack) {
    // GIVEN a card whose root row and an embedded card are of kinds this version lacks
    QVariantMap dictionary = readPlist(fixture("outline.qxcard"));
    QVariantMap root = dictionary["root"].toMap();
    QVariantMap rootChildren = root["children"].toMap();
    QVariantList rows = rootChildren["system.objects"].toList();
    QVariantMap attachment = rows[6].toMap();
    QVariantMap embedded = attachment["card"].toMap();
    embedded["system.class"] = QStringLiteral("TFutureCard");
    attachment["card"] = embedded;
    rows[6] = attachment;
    rootChildren["system.objects"] = rows;
    root["children"] = rootChildren;
    dictionary["root"] = root;
    QVariantMap futureRoot = dictionary;
    // The second archive replaces the whole root with one of an unknown class that carries a
    // payload.
    futureRoot["root"] = QVariantMap{{"system.class", "TFutureRoot"}, {"payload", 42}};
    for (const QVariantMap& archive : {dictionary, futureRoot}) {
        TArchiver* archiver = TArchiver::CreateWithDictionary(archive);
        Ref<TListCard> card =
            Ref<TListCard>::adopt(static_cast<TListCard*>(AllocateFromArchive(archiver, nullptr)));
        archiver->Release();
        ASSERT_TRUE(card);
        // WHEN it is edited and saved
        card->SetTitle(QStringLiteral("Edited"));
        QVariantMap saved = encode(card.get());
        // THEN what could not be read is written back as it was
        EXPECT_EQ(xml(saved["root"]), xml(archive["root"]));
        // The edit changes the title and the modified date, so the input's values are put back
        // before the whole archive is compared.
        saved["title"] = archive["title"];
        saved["modifiedDate"] = archive["modifiedDate"];
        EXPECT_EQ(xml(saved), xml(archive));
    }
}

TEST_F(CardTest, UnknownKeysOfNestedRowsAreWrittenBackAsRead) {
    // GIVEN a card whose first row and that row's first child carry keys this version does not read,
    // one of them named like a path
    QVariantMap dictionary = readPlist(fixture("outline.qxcard"));
    // One key is named like a path, to check that keys are stored by name and not split on
    // slashes.
    const QVariantMap unknown{{"/odd/name", QStringLiteral("kept")},
                              {"future.map", QVariantMap{{"list", QVariantList{1, 2.5, "three"}}}}};
    // Adds the unknown keys to the row and lets inner rewrite its first child. A row without
    // children gets only the keys.
    const auto withUnknown = [&](QVariantMap row, const auto& inner) {
        for (auto it = unknown.begin(); it != unknown.end(); ++it) row.insert(it.key(), it.value());
        QVariantMap children = row["children"].toMap();
        QVariantList list = children["system.objects"].toList();
        if (list.isEmpty()) return row;
        list[0] = inner(list[0].toMap());
        children["system.objects"] = list;
        row["children"] = children;
        return row;
    };
    QVariantMap root = dictionary["root"].toMap();
    // Applied three deep: to the root, to the root's first row and to that row's first child.
    root = withUnknown(root, [&](const QVariantMap& row) {
        return withUnknown(
            row, [&](const QVariantMap& child) { return withUnknown(child, [](auto r) { return r; }); });
    });
    dictionary["root"] = root;
    // WHEN it is read and written again, unedited and after an edit of that row
    for (bool edit : {false, true}) {
        TArchiver* archiver = TArchiver::CreateWithDictionary(dictionary);
        Ref<TListCard> card =
            Ref<TListCard>::adopt(static_cast<TListCard*>(AllocateFromArchive(archiver, nullptr)));
        archiver->Release();
        ASSERT_TRUE(card);
        auto* row = static_cast<TListItem*>(card->GetRoot()->GetChild(0));
        // The fixture's first row has children, so the child-level keys have somewhere to be.
        ASSERT_TRUE(row && row->HasChildren());
        if (edit) row->SetText(QStringLiteral("Edited"));
        const QVariantMap saved = encode(card.get());
        // THEN every unknown key comes back as it was, at every depth
        const QVariantMap savedRow =
            saved["root"].toMap()["children"].toMap()["system.objects"].toList()[0].toMap();
        const QVariantMap savedChild = savedRow["children"].toMap()["system.objects"].toList()[0].toMap();
        // Each depth must carry both unknown keys, compared as XML.
        for (const QVariantMap& archive : {saved["root"].toMap(), savedRow, savedChild})
            for (auto it = unknown.begin(); it != unknown.end(); ++it)
                EXPECT_EQ(xml(archive.value(it.key())), xml(it.value())) << it.key().toStdString() << edit;
        if (edit)
            EXPECT_EQ(RTFDCodec::read(savedRow["text"].toByteArray())->plainText(), "Edited");
        else
            EXPECT_EQ(xml(saved), xml(dictionary));
    }
}

TEST_F(CardTest, DeepCopyTakesNewIdentities) {
    Ref<TListCard> card = load<TListCard>(fixture("outline.qxcard"));
    // A deep copy: the card, every row and the embedded card get new UUIDs.
    Ref<TListCard> copy = Ref<TListCard>::adopt(static_cast<TListCard*>(card->Copy()));
    EXPECT_NE(copy->GetUUID(), card->GetUUID());
    // The copy's tab list holds only the copy's own new UUID.
    EXPECT_EQ(copy->GetTabIdentifiers(), QStringList{copy->GetUUID()});
    EXPECT_EQ(copy->GetTitle(), card->GetTitle());
    EXPECT_EQ(copy->GetFrame(), card->GetFrame());
    QSet<QString> uuids;
    for (TObject* row : *card->GetAllItems()) uuids.insert(static_cast<TCardItem*>(row)->GetUUID());
    TObjectArray* copied = copy->GetAllItems();
    // All ten items of the outline are copied, none of them with a UUID from the source.
    ASSERT_EQ(copied->Count(), 10);
    for (TObject* row : *copied) EXPECT_FALSE(uuids.contains(static_cast<TCardItem*>(row)->GetUUID()));
    auto* embedded = static_cast<TCardAttachment*>(copy->GetRoot()->GetChild(6));
    // The embedded card is compared with the identity it had in the fixture and must have a new
    // one.
    EXPECT_NE(embedded->GetCard()->GetUUID(), "5D1B7C1E-0000-4000-8000-00000000000A");
    // The copy's rows mark the copy, not the source.
    card->SetModified(false);
    copy->SetModified(false);
    static_cast<TListItem*>(copy->GetRoot()->GetChild(0))->SetText(QStringLiteral("Changed"));
    EXPECT_TRUE(copy->IsModified());
    // Editing a copied row marks only the copy, so copied rows point to their new card.
    EXPECT_FALSE(card->IsModified());
    // A copied embedded card is free.
    Ref<TCard> loose = Ref<TCard>::adopt(static_cast<TCard*>(embedded->GetCard()->Copy()));
    // A copy of the embedded card alone belongs to no attachment row.
    EXPECT_EQ(loose->GetAttachedParent(), nullptr);
}

TEST_F(CardTest, StackKeepsItsSheetWithoutTheSheet) {
    Ref<TStack> stack = load<TStack>(fixture("stack.qxcard"));
    // The stack keeps the sheet's UUID from the file, though no sheet is open to resolve it.
    EXPECT_EQ(stack->GetSheetUUID(), "7E57AB1E-0000-4000-8000-000000000001");
    // With no such sheet registered, GetSheet gives null.
    EXPECT_EQ(stack->GetSheet(), nullptr);
    EXPECT_EQ(encode(stack.get())["sheet"].toString(), "7E57AB1E-0000-4000-8000-000000000001");
    // Create takes the sheet's UUID first and the title second; the UUID is written as "sheet".
    Ref<TStack> made = Ref<TStack>::adopt(TStack::Create("AB", "Holiday"));
    EXPECT_EQ(made->GetTitle(), "Holiday");
    EXPECT_EQ(encode(made.get())["sheet"].toString(), "AB");
}

TEST_F(CardTest, RichTextCard) {
    Ref<TMemoleaf> card = Ref<TMemoleaf>::adopt(TMemoleaf::Create(QStringLiteral("n")));
    EXPECT_TRUE(card->IsRichText());
    EXPECT_TRUE(card->GetText().isEmpty());
    card->SetModified(false);
    // The text and kind it holds, handed back, are no change; another text is.
    card->SetText(card->GetText());
    card->SetRichText(true);
    EXPECT_FALSE(card->IsModified());
    card->SetText(QStringLiteral("n"));
    EXPECT_TRUE(card->IsModified());
    card->SetModified(false);
    card->SetRichText(false);
    EXPECT_TRUE(card->IsModified());
    // The rich text fixture holds one attachment, a file named dot.png, and a 4 × 3 preview.
    Ref<TMemoleaf> loaded = load<TMemoleaf>(fixture("richtext.qxcard"));
    ASSERT_EQ(loaded->GetText().attachments().size(), 1);
    EXPECT_EQ(loaded->GetText().attachments()[0].fileName, "dot.png");
    EXPECT_EQ(loaded->GetPreviewImage().size(), QSize(4, 3));
    // The preview is written back as it was read, and a captured one replaces it.
    EXPECT_EQ(encode(loaded.get())["previewImage"], readPlist(fixture("richtext.qxcard"))["previewImage"]);
    QImage captured(6, 5, QImage::Format_ARGB32);
    captured.fill(Qt::red);
    // A captured preview replaces the stored one and reads back pixel for pixel after conversion
    // to the same format.
    loaded->SetPreviewImage(captured);
    EXPECT_TRUE(loaded->HasPreviewImage());
    EXPECT_EQ(loaded->GetPreviewImage().convertToFormat(QImage::Format_ARGB32), captured);
    // A null image clears the preview, and the "previewImage" key is then left out of the archive.
    loaded->SetPreviewImage(QImage());
    EXPECT_FALSE(loaded->HasPreviewImage());
    EXPECT_FALSE(encode(loaded.get()).contains("previewImage"));
    QVariantMap bare = readPlist(fixture("richtext.qxcard"));
    // An archive without the "richText" key is read as plain text.
    bare.remove("richText");
    TArchiver* archiver = TArchiver::CreateWithDictionary(bare);
    Ref<TMemoleaf> plain =
        Ref<TMemoleaf>::adopt(static_cast<TMemoleaf*>(AllocateFromArchive(archiver, nullptr)));
    archiver->Release();
    EXPECT_FALSE(plain->IsRichText());
}

TEST(ListMarkers, LettersRomanAndMarkers) {
    // The expected strings follow one rule: with q = (n-1)/26 and r = (n-1)%26, q letters running
    // from "a" through the alphabet, then the letter at r. For example, 27 gives q 1, r 0, so "a"
    // then "a"; 53 gives q 2, r 0, so "ab" then "a"; 702 gives q 26, r 25, so the whole alphabet
    // then "z".
    const std::pair<qint64, const char*> letters[] = {
        {1, "a"}, {26, "z"}, {27, "aa"}, {52, "az"}, {53, "aba"}, {702, "abcdefghijklmnopqrstuvwxyzz"}};
    for (const auto& [n, text] : letters) EXPECT_EQ(IntToLetter(n), QString::fromLatin1(text)) << n;
    // However large n is, the result stays within 255 characters and uses only lower-case letters.
    for (qint64 n : {703, 1000, 100000, 1000000000}) {
        const QString result = IntToLetter(n);
        EXPECT_LE(result.size(), 255);
        for (QChar c : result) EXPECT_TRUE(c >= u'a' && c <= u'z') << n;
    }
    EXPECT_EQ(IntToRoman(1994), "MCMXCIV");
    // Numbers from 4000 on are written with decimal digits instead of Roman numerals.
    EXPECT_EQ(IntToRoman(4000), "4000");

    // A plain TEST has no fixture, so the classes are registered here.
    RegisterModelClasses();
    Ref<TListItem> root = Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("r")));
    QList<Ref<TListItem>> rows;
    // 703 rows, so that the 703rd position, the first whose letters run past "z" twice, exists.
    for (int i = 0; i < 703; ++i) {
        rows.append(Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("row"))));
        root->AddChild(rows.last().get());
    }
    Ref<TListItem> child = Ref<TListItem>::adopt(TListItem::Create(QStringLiteral("c")));
    // The child sits under the 27th row, to check outline numbering against its parent's number.
    rows[26]->AddChild(child.get());
    struct Case {
        qint32 numbering;
        int position;
        const char* marker;
    };
    // From the expectations: numbering 0 gives the bullet; 1 and 6 give decimals; 2 and 3 give
    // upper- and lower-case letters; 4 and 5 give upper- and lower-case Roman numerals. Numbered
    // markers end in the suffix, here ")".
    const Case cases[] = {{0, 1, "-"},
                          {1, 27, "27)"},
                          {2, 27, "AA)"},
                          {3, 26, "z)"},
                          {3, 703, "abcdefghijklmnopqrstuvwxyzaa)"},
                          {4, 26, "XXVI)"},
                          {5, 702, "dccii)"},
                          {6, 27, "27)"}};
    for (const Case& c : cases) {
        root->SetRowNumbering(c.numbering);
        EXPECT_EQ(ListMarker(rows[c.position - 1].get(), "-", ")"), QString::fromLatin1(c.marker))
            << c.numbering;
    }
    // With outline numbering on the parent, the child's marker joins the parent's decimal 27 (the
    // root's numbering is 6 at this point) and its own position 1 with a dot.
    rows[26]->SetRowNumbering(kRowNumberingOutline);
    EXPECT_EQ(ListMarker(child.get(), "*", ""), "27.1");
    rows[26]->SetRowNumbering(kRowNumberingNone);
    // With no numbering, the bullet is used alone and the suffix is not added.
    EXPECT_EQ(ListMarker(child.get(), "*", ")"), "*");
}

TEST_F(CardTest, ExportIndentsRowsAndSkipsRowsWithoutText) {
    Ref<TListCard> card = Ref<TListCard>::adopt(TListCard::Create(QStringLiteral("e")));
    // AddChild takes its own reference, so the creation reference is released and the tree alone
    // owns each item. The raw pointer stays usable while the card lives.
    auto add = [](TTreeNode* parent, TCardItem* item) {
        parent->AddChild(item);
        item->Release();
        return item;
    };
    TCardItem* top = add(card->GetRoot(), TListItem::Create(QStringLiteral("Top")));
    add(top, TListItem::Create(QStringLiteral("")));
    // A bare TCardItem adds no line of its own, but its child is still exported, two tabs deep.
    TCardItem* column = add(top, TCardItem::Create()); // exports nothing, its children still do
    add(column, TListItem::Create(QStringLiteral("Deep")));
    static_cast<TListItem*>(top)->SetMarkerString("1)");
    // The separator adds nothing to the text.
    add(card->GetRoot(), TSeperatorItem::Create());
    // The marker and a space come before "Top". The empty row still gives a line holding only its
    // one tab of indentation, and "Deep" is at depth two.
    EXPECT_EQ(card->ExportText()->plainText(), "1) Top\n\t\n\t\tDeep\n");
    const AttributedString styled = *card->ExportText();
    // Offset 3 is the "T" of "Top" after the "1) " marker; the row's font is kept in the export.
    EXPECT_FALSE(styled.attributesAt(3).font.name.isEmpty()); // the rows keep their fonts
    // With the plain-text preference set, every run of the export has no attributes at all.
    defaults.setBoolForKey(true, kPreferenceKeyExportAsPlainText);
    const AttributedString plain = *card->ExportText();
    for (const AttributeRun& run : plain.runs()) EXPECT_TRUE(run.attributes.isEmpty());
}

} // namespace

namespace {

// PNG bytes of a solid-coloured image of the given size, so a row holds data that decodes.
QByteArray pngOf(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The archive of a card whose picture rows hold the bytes and stored sizes given, as a file of
// another device would hold them.
QVariantMap pictureCard(const QList<std::pair<QByteArray, QSizeF>>& pictures) {
    // Builds one 1 × 1 picture row for each entry, encodes the card, then overwrites each row's
    // "image" bytes and stored size. This relies on the rows being encoded in the order they were
    // added.
    Ref<TJobslate> card = Ref<TJobslate>::adopt(TJobslate::Create(QStringLiteral("Pictures")));
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        TImageAttachment* row = TImageAttachment::Create(QImage(1, 1, QImage::Format_RGB32));
        card->GetRoot()->AddChild(row);
        row->Release();
    }
    QVariantMap dictionary = encode(card.get());
    QVariantMap root = dictionary["root"].toMap();
    QVariantMap children = root["children"].toMap();
    QVariantList rows = children["system.objects"].toList();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap row = rows[i].toMap();
        row["image"] = pictures[i].first;
        row["imageSize.width"] = pictures[i].second.width();
        row["imageSize.height"] = pictures[i].second.height();
        rows[i] = row;
    }
    children["system.objects"] = rows;
    root["children"] = children;
    dictionary["root"] = root;
    return dictionary;
}

// The result is not checked for class or null here; callers assert on it.
Ref<TJobslate> decodeCard(const QVariantMap& dictionary) {
    TArchiver* archiver = TArchiver::CreateWithDictionary(dictionary);
    Ref<TJobslate> card =
        Ref<TJobslate>::adopt(static_cast<TJobslate*>(AllocateFromArchive(archiver, nullptr)));
    archiver->Release();
    return card;
}

QVariantList pictureRows(const QVariantMap& dictionary) {
    return dictionary["root"].toMap()["children"].toMap()["system.objects"].toList();
}

// CRC-32 as PNG uses it: reflected, polynomial 0xedb88320, starting from all ones and inverted at
// the end. For each bit, 0u - (crc & 1u) is all ones when the low bit is set, so the polynomial is
// XORed in only then.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

qint64 residentBytes() {
    // The second field of /proc/self/statm counts resident pages, turned into bytes here with a
    // 4096-byte page.
    QFile statm(QStringLiteral("/proc/self/statm"));
    // Where the file cannot be read, 0 is returned, so the memory check below compares 0 with 0.
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

TEST_F(CardTest, PicturesOfOtherDevicesComeBackAsStoredAfterAnUnrelatedEdit) {
    // Bytes this build can't decode, and a picture stored at half its pixel size.
    const QByteArray heic = QByteArray("\0\0\0\x18"
                                       "ftypheic\0\0\0\0mif1heic",
                                       24) +
                            QByteArray(40, '\x5a');
    const QByteArray jpeg2000 = QByteArray("\0\0\0\x0c"
                                           "jP  \r\n\x87\n\0\0\0\x14"
                                           "ftypjp2 ",
                                           20) +
                                QByteArray(40, '\x33');
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");
    // A 48 × 32 PNG stored with a size of 24 × 16, so its pixels are twice its stored size.
    const QByteArray twice = pngOf(QSize(48, 32));
    const QList<std::pair<QByteArray, QSizeF>> pictures = {{heic, QSizeF(24, 16)},
                                                           {jpeg2000, QSizeF(30, 20)},
                                                           {pdf, QSizeF(40, 50)},
                                                           {twice, QSizeF(24, 16)},
                                                           {pngOf(QSize(3, 3)), QSizeF(0.1, 20.3)}};
    const char* names[] = {"HEIC", "JPEG 2000", "PDF", "PNG at twice its size", "a size no float holds"};

    Ref<TJobslate> card = decodeCard(pictureCard(pictures));
    ASSERT_TRUE(card);
    // An edit elsewhere in the card, so the rows are written out again by a card that has been
    // changed.
    card->SetTitle(QStringLiteral("Edited elsewhere in the card"));
    const QVariantList rows = pictureRows(encode(card.get()));
    ASSERT_EQ(rows.size(), pictures.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows[i].toMap();
        // Each row's bytes and stored size come back exactly, compared as doubles, whether the
        // bytes decode or not.
        EXPECT_EQ(row["image"].toByteArray(), pictures[i].first) << names[i];
        EXPECT_EQ(row["imageSize.width"].toDouble(), pictures[i].second.width()) << names[i];
        EXPECT_EQ(row["imageSize.height"].toDouble(), pictures[i].second.height()) << names[i];
    }
    auto* shown = static_cast<TImageAttachment*>(card->GetRoot()->GetChild(3));
    // Pixel size and stored size stay apart: 48 × 32 pixels shown at 24 × 16.
    EXPECT_EQ(shown->GetImagePixelSize(), QSize(48, 32));
    EXPECT_EQ(shown->GetImageSize(), QSizeF(24, 16));
    // Bytes that do not decode give a null image instead of a failure.
    EXPECT_TRUE(static_cast<TImageAttachment*>(card->GetRoot()->GetChild(0))->GetImage().isNull());
}

TEST_F(CardTest, ACardOfLargePicturesDecodesNothingAtLoadAndOnlyWhatARowShows) {
    // GIVEN twelve pictures of 3000 × 3000 (36 MB each decoded) and one claiming 100000 × 100000
    const QByteArray large = pngOf(QSize(3000, 3000));
    QByteArray hostile = pngOf(QSize(1, 1));
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so the width and height are the 8 bytes from offset 16.
    const char ihdr[] = {0, 1, char(0x86), char(0xa0), 0, 1, char(0x86), char(0xa0)}; // width, height
    hostile.replace(16, 8, QByteArray(ihdr, 8));
    // The chunk's CRC covers its type and 13 data bytes, the 17 bytes from offset 12, and is
    // stored big-endian right after them at offset 29, so the altered header still passes its
    // checksum.
    const quint32 crc = crc32(hostile.mid(12, 17)); // over "IHDR" and its data
    const char sum[] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    hostile.replace(29, 4, QByteArray(sum, 4));
    QList<std::pair<QByteArray, QSizeF>> pictures(12, {large, QSizeF(3000, 3000)});
    pictures.append({hostile, QSizeF(100, 100)});
    const QVariantMap dictionary = pictureCard(pictures);

    // WHEN the card is read and laid out
    const qint64 before = residentBytes();
    Ref<TJobslate> card = decodeCard(dictionary);
    ASSERT_TRUE(card);
    // Asking every row for its pixel size must read only the headers and decode no picture.
    for (TObject* row : *card->GetRoot()->GetChildren())
        static_cast<TImageAttachment*>(row)->GetImagePixelSize();

    // THEN no picture is held decoded (that would be 432 MB)
    EXPECT_LT(residentBytes() - before, qint64(64) * 1024 * 1024);
    auto* first = static_cast<TImageAttachment*>(card->GetRoot()->GetChild(0));
    EXPECT_EQ(first->GetImagePixelSize(), QSize(3000, 3000));
    // A row shows the picture decoded to its frame; one beyond the limit is not decoded at all.
    EXPECT_EQ(first->GetImage(QSize(400, 300)).size(), QSize(300, 300));
    auto* huge = static_cast<TImageAttachment*>(card->GetRoot()->GetChild(12));
    // The size is taken from the altered header, though the data holds one pixel.
    EXPECT_EQ(huge->GetImagePixelSize(), QSize(100000, 100000));
    // A picture whose header gives a size beyond the limit is not decoded, either whole or for a
    // frame.
    EXPECT_TRUE(huge->GetImage().isNull());
    EXPECT_TRUE(huge->GetImage(QSize(400, 300)).isNull());
    // The picture's bytes are still written back unchanged.
    EXPECT_EQ(pictureRows(encode(card.get()))[12].toMap()["image"].toByteArray(), hostile);
}

TEST_F(CardTest, APictureBeyondTheLimitAtFullSizeIsNotDecodedEvenForASmallFrame) {
    // GIVEN a valid PNG of 6000 × 6000 (144 MB decoded), which its reader decodes whole before scaling
    QImage image(6000, 6000, QImage::Format_Mono);
    image.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    Ref<TJobslate> card = decodeCard(pictureCard({{png, QSizeF(100, 100)}}));
    ASSERT_TRUE(card);
    auto* row = static_cast<TImageAttachment*>(card->GetRoot()->GetChild(0));

    // THEN it is not decoded, not even for a row's small frame
    EXPECT_EQ(row->GetImagePixelSize(), QSize(6000, 6000));
    // The limit is judged by the picture's full size, so even a 400 × 300 frame gets a null image.
    EXPECT_TRUE(row->GetImage(QSize(400, 300)).isNull());
}

} // namespace

TEST_F(CardTest, ACardInTheStackLeftOutOfTheTabListIsATabAgainWhenRead) {
    // A card with two child cards, each released after AddChild so the card owns them.
    Ref<TCard> card = Ref<TCard>::adopt(TCard::Create(QStringLiteral("Home")));
    TCard* listed = TCard::Create(QStringLiteral("Listed"));
    TCard* dropped = TCard::Create(QStringLiteral("Dropped"));
    card->AddChild(listed);
    card->AddChild(dropped);
    listed->Release();
    dropped->Release();
    // As an earlier version wrote it: the child kept, its tab gone from the list.
    card->SetTabIdentifiers({card->GetUUID(), listed->GetUUID()});
    const QString path = dir.filePath("stack.qxcard");
    TArchiver* archiver = card->CopyArchive();
    // Save is expected to return 0 on success; the file is then read back in full through load.
    ASSERT_EQ(archiver->Save(path, true), 0);
    archiver->Release();
    Ref<TCard> read = load<TCard>(path);
    // Reading adds the missing child's UUID at the end of the tab list, after those already there.
    EXPECT_EQ(read->GetTabIdentifiers(),
              (QStringList{card->GetUUID(), listed->GetUUID(), dropped->GetUUID()}));
}

// A file's list of versions given up is another program's: only hashes are taken, and only the newest few.
TEST_F(CardTest, AHostileListOfVersionsGivenUpYieldsOnlyTheNewestFewHashes) {
    // Entries that are not 16-byte hashes: 15 and 17 bytes, a 16-character string, an int and a
    // nested list. Ten thousand 16-byte entries and one last 'z' hash follow.
    QVariantList hostile = {QByteArray(15, 'a'), QByteArray(17, 'b'), QStringLiteral("0123456789abcdef"), 16,
                            QVariantList{QByteArray(16, 'c')}};
    for (int i = 0; i < 10000; ++i) hostile.append(QByteArray(16, char(i % 200)));
    hostile.append(QByteArray(16, 'z'));
    const QList<QByteArray> taken = TCard::VersionsGivenUpIn({{QStringLiteral("versionsGivenUp"), hostile}});
    // Only 16 hashes are taken, each 16 bytes long, whatever the list holds.
    EXPECT_EQ(taken.size(), 16);
    for (const QByteArray& hash : taken) EXPECT_EQ(hash.size(), 16);
    // The newest hashes are those at the end of the list, so the last one read is the final 'z'
    // entry.
    EXPECT_EQ(taken.back(), QByteArray(16, 'z'));
}
