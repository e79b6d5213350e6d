/*
 * Test doubles and file helpers for model tests. The window and delegate doubles append the name
 * of each call they receive to a public `calls` list, so tests can assert on call order.
 * RecordingAppController hands out RecordingCardController instances while `makeControllers` is
 * true. ScopedAppController installs a RecordingAppController as the global application delegate
 * for its own lifetime. The two free functions decode card files with PlistCodec and touch only
 * their "title" key.
 */
#pragma once

#include "model/ModelContracts.h"
#include "platform/PlistCodec.h"

#include <QDir>
#include <QFile>

#include <QStringList>

// Recording stand-ins for the windows and the application delegate.

class RecordingCardController : public TCardControllerProtocol {
public:
    // `m_card` is only stored and handed back by card(); this controller never releases it.
    explicit RecordingCardController(TCard* card = nullptr) : m_card(card) {}
    TCard* card() const override { return m_card; }
    void showWindow() override { calls << QStringLiteral("showWindow"); }
    void showWindowWithoutFocus() override { calls << QStringLiteral("showWindowWithoutFocus"); }
    // Returns whatever the test put in `preview`; left untouched, that is a null QImage.
    QImage capturePreviewImage() override {
        calls << QStringLiteral("capturePreviewImage");
        return preview;
    }
    void updatePreviewImage() override { calls << QStringLiteral("updatePreviewImage"); }
    void updatePreviewImageIfNeedsDisplay() override {
        calls << QStringLiteral("updatePreviewImageIfNeedsDisplay");
    }
    void setUINeedsDisplay() override { calls << QStringLiteral("setUINeedsDisplay"); }
    void removeCard(TCard*) override { calls << QStringLiteral("removeCard"); }
    bool respondsToTabs() const override { return true; }
    // The argument is appended after a space, so one entry records both the call and its target,
    // e.g. "openCardWithUUID C1".
    void openCardWithUUID(const QString& uuid) override {
        calls << QStringLiteral("openCardWithUUID ") + uuid;
    }
    void removeTab(const QString& identifier) override { calls << QStringLiteral("removeTab ") + identifier; }
    void updateCardApperance(TCard*) override { calls << QStringLiteral("updateCardApperance"); }
    // The frame is whatever the test assigned; previewForController passes it on as the screen
    // frame.
    QRectF windowFrame() const override { return frame; }
    void close() override { calls << QStringLiteral("close"); }

    // Tests clear this between phases so each assertion sees only the calls of one step.
    QStringList calls;
    QImage preview;
    QRectF frame;

private:
    TCard* m_card;
};

class RecordingCardViewController : public TCardViewController {
public:
    // Counts calls instead of naming them, since only how many edits arrived matters.
    void modify() override { ++modifies; }
    TCardControllerProtocol* owner() const override { return controller; }
    int modifies = 0;
    TCardControllerProtocol* controller = nullptr;
};

class RecordingAppController : public TAppController {
public:
    TCardControllerProtocol* makeControllerForCard(TCard* card) override {
        calls << QStringLiteral("makeControllerForCard");
        // With `makeControllers` false no window is made and nullptr is returned; otherwise the
        // caller receives the new object, and nothing here deletes it.
        return makeControllers ? new RecordingCardController(card) : nullptr;
    }
    bool removeController(TCardControllerProtocol* controller) override {
        calls << QStringLiteral("removeController");
        // Closing records "close" in the controller's own list; the controller is not deleted, and
        // removal always reports success.
        controller->close();
        return true;
    }
    void activeSheetWillChange(TSheet*) override { calls << QStringLiteral("activeSheetWillChange"); }
    void activeSheetDidChange(TSheet*) override { calls << QStringLiteral("activeSheetDidChange"); }
    QImage previewForController(TCardControllerProtocol* controller, QRectF* screenFrame) override {
        calls << QStringLiteral("previewForController");
        // `screenFrame` may be null; it is written only when given, and both results come from the
        // controller's test-set fields.
        if (screenFrame) *screenFrame = controller->windowFrame();
        return controller->capturePreviewImage();
    }
    void displayMissingEventsNotice() override { calls << QStringLiteral("displayMissingEventsNotice"); }
    void updateSheetPreviewAfterDelay() override { calls << QStringLiteral("updateSheetPreviewAfterDelay"); }
    void saveActiveSheet() override { calls << QStringLiteral("saveActiveSheet"); }
    void convertLegacySheets() override { calls << QStringLiteral("convertLegacySheets"); }
    void addSheetAsStack() override { calls << QStringLiteral("addSheetAsStack"); }

    QStringList calls;
    bool makeControllers = true;
};

// Installs the recording delegate while it lives.
class ScopedAppController {
public:
    ScopedAppController() { ModelContracts::setApplicationDelegate(&delegate); }
    // Clears the global unconditionally, so two live instances would leave no delegate once either
    // one ends; copying is deleted so a copy cannot clear it early.
    ~ScopedAppController() { ModelContracts::setApplicationDelegate(nullptr); }
    ScopedAppController(const ScopedAppController&) = delete;
    ScopedAppController& operator=(const ScopedAppController&) = delete;
    RecordingAppController delegate;
};

// The titles held by the card files of a folder (a sheet, or a stand-in Trash).
inline QStringList storedCardTitles(const QString& folder) {
    QStringList titles;
    // Hidden is included so dot-named card files count too; only names ending in ".qxcard" are
    // read.
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.qxcard")}, QDir::Files | QDir::Hidden)) {
        QFile file(folder + QLatin1Char('/') + name);
        // A file that cannot be opened is skipped; one that decodes to no map still adds an entry,
        // an empty title.
        if (file.open(QIODevice::ReadOnly))
            titles << PlistCodec::decode(file.readAll()).toMap().value(QStringLiteral("title")).toString();
    }
    return titles;
}

// Gives the card file another title in place, as another device's sync does.
inline bool retitleCardFile(const QString& path, const QString& title) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QVariantMap map = PlistCodec::decode(file.readAll()).toMap();
    // The same QFile is reopened for writing below, so it must be closed first.
    file.close();
    map[QStringLiteral("title")] = title;
    QByteArray bytes;
    // If the old bytes did not decode, the map is empty and the rewritten file holds only the
    // title.
    if (!PlistCodec::encode(map, &bytes) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Truncates and rewrites in place, keeping the file itself; a short write returns false.
    return file.write(bytes) == bytes.size();
}
