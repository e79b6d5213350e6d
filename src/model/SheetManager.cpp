#include "SheetManager.h"
#include "CardStacking.h"
#include "ModelContracts.h"
#include "SheetNotifications.h"

#include "Stack.h"
#include "foundation/Archiver.h"
#include "foundation/NSObjectWrapper.h"
#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/Scheduler.h"
#include "utilities/CGDrawing.h"
#include "utilities/CGUtilities.h"
#include "utilities/CocoaUtilities.h"
#include "utilities/StringPathUtilities.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {

const QString kName = QStringLiteral("name");

bool samePath(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           (QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() ||
            StringPathUtilities::comparePaths(a, b));
}

} // namespace

TSheetManager* TSheetManager::SharedManager() {
    static TSheetManager* manager = [] {
        RegisterClass(TSheetManagerItem::StaticClass());
        RegisterClass(TSheetManagerGroupItem::StaticClass());
        RegisterClass(TSheetManagerSeperatorItem::StaticClass());
        TSheetManager* created = Create();
        TStack::SetSheetLookup(
            [created](const QString& uuid) -> TSheet* { return created->FindSheetWithUUID(uuid); });
        return created;
    }();
    return manager;
}

void TSheetManager::Initialize() {
    TObject::Initialize();
    m_sheets = Ref<TObjectArray>::adopt(TObjectArray::Create());
}

void TSheetManager::Deallocate() {
    for (TCardControllerProtocol* controller : std::as_const(m_controllers)) delete controller;
    m_controllers.clear();
    m_activeSheet = {};
    m_sheets = {};
    m_deletedCard = {};
    TObject::Deallocate();
}

void TSheetManager::Retire(TCardControllerProtocol* controller) {
    m_controllers.removeAll(controller);
    Scheduler::shared().performAfterDelay(controller, QStringLiteral("TSheetManager.retire"), 0,
                                          [controller] { delete controller; });
}

namespace {

void addSheet(TObjectArray* sheets, TSheet* sheet) {
    sheets->AppendValue(static_cast<const void*>(sheet));
    NotificationCenter::defaultCenter().post(kSheetsChangedNotification);
}

} // namespace

TSheet* TSheetManager::RegisterSheet(const QString& path) {
    if (QFileInfo::exists(path)) {
        if (TSheet* sheet = FindSheet(path)) return sheet;
        TSheet* sheet = TSheet::SheetFromPath(path);
        if (sheet) addSheet(m_sheets.get(), sheet);
        return sheet;
    }
    Ref<TSheet> sheet = Ref<TSheet>::adopt(TSheet::Create(path));
    sheet->Save();
    addSheet(m_sheets.get(), sheet.get());
    return sheet.get();
}

TSheet* TSheetManager::RegisterSheet(const QString& path, SheetLookup& lookup,
                                     const std::optional<StringPathUtilities::FileIdentity>& identity) {
    if (!identity) {
        TSheet* sheet = RegisterSheet(path);
        lookup.add(sheet);
        return sheet;
    }
    if (TSheet* sheet = lookup.find(path, identity)) return sheet;
    TSheet* sheet = TSheet::SheetFromPath(path);
    if (!sheet) return nullptr;
    addSheet(m_sheets.get(), sheet);
    lookup.add(sheet, identity);
    return sheet;
}

void TSheetManager::UnregisterSheet(TSheet* sheet) {
    m_sheets->RemoveValue(static_cast<const void*>(sheet));
    NotificationCenter::defaultCenter().post(kSheetsChangedNotification);
}

void TSheetManager::UnregisterAllSheets() {
    m_sheets->RemoveAllValues();
    NotificationCenter::defaultCenter().post(kSheetsChangedNotification);
}

bool TSheetManager::ContainsSheet(const TSheet* sheet) const {
    return sheet && m_sheets->GetIndex(static_cast<const void*>(sheet)) >= 0;
}

TSheet* TSheetManager::FindSheet(const QString& path) const {
    for (TObject* sheet : *m_sheets)
        if (samePath(static_cast<TSheet*>(sheet)->GetPath(), path)) return static_cast<TSheet*>(sheet);
    return nullptr;
}

TSheet* TSheetManager::FindSheetWithUUID(const QString& uuid) const {
    for (TObject* sheet : *m_sheets)
        if (static_cast<TSheet*>(sheet)->GetUUID() == uuid) return static_cast<TSheet*>(sheet);
    return nullptr;
}

bool TSheetManager::VerifySheet(const QString& path) {
    return QFileInfo::exists(path + QLatin1Char('/') + TSheet::kInfoFile);
}

bool TSheetManager::IsActive(const QString& path) const {
    return m_activeSheet && samePath(m_activeSheet->GetPath(), path);
}

void TSheetManager::Open(TSheet* sheet) {
    if (m_activeSheet || !sheet) return;
    sheet->LoadCards();
    SetActiveSheet(sheet);
    for (TObject* card : *sheet->GetCards()) Instantiate(static_cast<TCard*>(card), true);
    // Shown back first, so each comes in front of those it was in front of before.
    QList<TCardControllerProtocol*> shown = GetControllers();
    CardStacking::sortBackToFront<TCardControllerProtocol*>(
        shown, [](TCardControllerProtocol* const& controller) {
            return controller->card() ? controller->card()->GetUUID() : QString();
        });
    // Each comes out without the focus, and only the front one is activated: a window activated as it
    // comes out is activated again as the desktop maps it, and a screen reader is told of each
    // activation (a sheet of a few cards kept it talking for seconds).
    for (TCardControllerProtocol* controller : std::as_const(shown)) controller->showWindowWithoutFocus();
    if (!shown.isEmpty()) shown.last()->showWindow();
    Diagnostics::line(QStringLiteral("sheet open, cards shown: %1").arg(shown.size()));
    // What reading the files and making the windows needed only meanwhile.
    ProcessMemory::releaseFreedWhenIdle();
}

void TSheetManager::Close() {
    if (!m_activeSheet) return;
    // Asked for from inside the sheet's save (a question's event loop): done once the save ends.
    if (m_activeSheet->IsSaving()) {
        const Ref<TSheet> sheet = m_activeSheet;
        sheet->WhenSaved([this, sheet] {
            if (m_activeSheet.get() == sheet.get()) Close();
        });
        return;
    }
    const Ref<TSheet> sheet = m_activeSheet;
    sheet->closing = true;
    Save(true);
    sheet->closing = false;
    // A switch asked for while the save asked a question closed it already (a reload of the same sheet
    // while it asked leaves a fresh copy of it, which closes here).
    if (m_activeSheet && m_activeSheet->GetUUID() != sheet->GetUUID()) return;
    // What a failed save left unwritten is kept elsewhere before the sheet closes.
    if (m_activeSheet && m_activeSheet->IsModified()) m_activeSheet->KeepUnsavedForRecovery();
    CloseUnsaved();
}

void TSheetManager::SwitchTo(TSheet* sheet, std::function<void()> then) {
    if (!sheet) return;
    const Ref<TSheet> keep = Ref<TSheet>::retain(sheet);
    if (m_activeSheet && m_activeSheet.get() != sheet && m_activeSheet->IsSaving()) {
        // Closing now would wait for the save while the opening is refused: no sheet would be left open.
        m_activeSheet->WhenSaved([this, keep, then = std::move(then)] {
            if (ContainsSheet(keep.get())) SwitchTo(keep.get(), then);
        });
        return;
    }
    if (m_activeSheet.get() != sheet) {
        Close();
        if (!m_activeSheet) Open(sheet);
        // A later switch, asked for while the close saved, won.
        if (m_activeSheet.get() != sheet) return;
    }
    if (then) then();
}

void TSheetManager::CloseUnsaved() {
    if (!m_activeSheet) return;
    Ref<TSheet> sheet = m_activeSheet;
    if (m_delegate) m_delegate->activeSheetWillChange(sheet.get());
    for (TCardControllerProtocol* controller : GetControllers())
        if (m_delegate) m_delegate->removeController(controller);
    for (TCardControllerProtocol* controller : GetControllers()) Retire(controller);
    SetActiveSheet(nullptr);
}

TSheet* TSheetManager::Reload(TSheet* sheet) {
    if (!sheet) return nullptr;
    // Asked for from inside the sheet's save: the sheet stays until the save ends, then is read again
    // (the caller's reloadPending check, or the save's own caller, does it).
    if (sheet->IsSaving()) {
        sheet->reloadPending = true;
        return sheet;
    }
    Ref<TSheet> old = Ref<TSheet>::retain(sheet);
    const QString path = sheet->GetPath();
    const bool wasActive = sheet == m_activeSheet.get();
    if (wasActive) {
        // Read again from disk: what no save wrote is kept for recovery first, not written over it.
        if (sheet->IsModified()) sheet->KeepUnsavedForRecovery();
        sheet->SetAllModified(false);
        sheet->reloadPending = false;
        CloseUnsaved();
    }
    UnregisterSheet(sheet);
    TSheet* fresh = TSheet::SheetFromPath(path);
    if (fresh) {
        addSheet(m_sheets.get(), fresh);
        if (wasActive) Open(fresh);
    }
    return fresh;
}

void TSheetManager::Save(bool withPreview) {
    if (!m_activeSheet) return;
    // Held: the save's questions run event loops that may close the sheet.
    const Ref<TSheet> sheet = m_activeSheet;
    const QString path = sheet->GetPath();
    if (m_delegate) m_delegate->activeSheetWillSave(sheet.get());
    if (withPreview) sheet->WritePreview();
    sheet->Save();
    AfterSave(sheet.get(), path);
}

bool TSheetManager::SaveCard(TCard* card) {
    if (!m_activeSheet) return false;
    const Ref<TSheet> sheet = m_activeSheet;
    const QString path = sheet->GetPath();
    const bool saved = sheet->SaveCard(card);
    AfterSave(sheet.get(), path);
    return saved;
}

void TSheetManager::AfterSave(TSheet* saved, const QString& formerPath) {
    // The archives written are gone again.
    ProcessMemory::releaseFreedWhenIdle();
    Ref<TSheet> sheet = m_activeSheet;
    if (!sheet || sheet.get() != saved) return;
    if (sheet->reloadPending) {
        Reload(sheet.get());
        return;
    }
    ShowArrivedCards();
    // Saved elsewhere: the sheet is remembered at its new place.
    if (sheet->GetPath() != formerPath && m_delegate) m_delegate->activeSheetDidChange(sheet.get());
}

void TSheetManager::ShowArrivedCards() {
    if (!m_activeSheet) return;
    // The other version shows in the window of the one it replaced; a card deleted elsewhere closes.
    // Shown without taking the focus from the person's card; one still to be written (shown while a
    // save's question waits) stays marked modified.
    const auto show = [this](TCard* card) {
        const bool modified = card->IsModified();
        if (TCardControllerProtocol* controller = Instantiate(card, true))
            controller->showWindowWithoutFocus();
        if (modified) card->SetModified(true);
    };
    bool changed = false;
    for (const TSheet::ReplacedCard& replaced : m_activeSheet->TakeReplacedCards()) {
        changed = true;
        TCardControllerProtocol* old = GetController(replaced.old.get());
        if (replaced.fresh) show(replaced.fresh.get());
        if (!old) continue;
        if (m_delegate) m_delegate->removeController(old);
        Retire(old);
    }
    // Kept with this version: shown as the sheet's own.
    for (const Ref<TCard>& card : m_activeSheet->TakeArrivedCards()) {
        changed = true;
        show(card.get());
    }
    // The dock's tabs name the sheet's minimised cards: the replaced ones are let go after this.
    if (changed)
        if (TDockWindowController* dock = ModelContracts::dockWindow()) dock->setSheet(m_activeSheet.get());
}

void TSheetManager::SetActiveSheet(TSheet* sheet) {
    if (sheet != m_activeSheet.get()) m_deletedCard = Ref<TCard>();
    m_activeSheet = Ref<TSheet>::retain(sheet);
    if (m_delegate) m_delegate->activeSheetDidChange(sheet);
}

QList<TCardControllerProtocol*> TSheetManager::GetControllers() const {
    return m_controllers;
}

TCardControllerProtocol* TSheetManager::GetController(const TCard* card) const {
    for (TCardControllerProtocol* controller : m_controllers)
        if (controller->card() && controller->card()->ContainsCard(card)) return controller;
    return nullptr;
}

TCardControllerProtocol* TSheetManager::Instantiate(TCard* card, bool registerController) {
    if (!card || !m_delegate) return nullptr;
    TCardControllerProtocol* controller = m_delegate->makeControllerForCard(card);
    if (!controller) return nullptr;
    card->ClearModifiedForAll();
    if (registerController)
        m_controllers.append(controller);
    else
        Scheduler::shared().performAfterDelay(controller, QStringLiteral("TSheetManager.retire"), 0,
                                              [controller] { delete controller; });
    return controller;
}

TCardControllerProtocol* TSheetManager::AddCard(TCard* card) {
    if (!m_activeSheet || !card) return nullptr;
    m_activeSheet->AddCard(card);
    return Instantiate(card, true);
}

void TSheetManager::AddCard(TCardControllerProtocol* controller) {
    if (!controller || !m_activeSheet) return;
    m_activeSheet->AddCard(controller->card());
    m_controllers.append(controller);
}

void TSheetManager::CloseCard(TCard* card, bool deleteFile) {
    if (deleteFile && m_activeSheet) {
        m_deletedCard = Ref<TCard>::retain(card);
        NotificationCenter::defaultCenter().post(kCardDeletedNotification, this);
    }
    if (TCardControllerProtocol* controller = GetController(card)) Retire(controller);
    if (m_activeSheet) m_activeSheet->RemoveCard(card, deleteFile);
}

TCardControllerProtocol* TSheetManager::RestoreDeletedCard() {
    const Ref<TCard> card = m_deletedCard;
    m_deletedCard = Ref<TCard>();
    if (!card || !m_activeSheet || FindCard(card->GetUUID())) return nullptr;
    card->SetModified(true);
    card->PerformReopen();
    TCardControllerProtocol* controller = AddCard(card.get());
    if (controller) controller->showWindow();
    return controller;
}

void TSheetManager::ReloadCard(TCard* card) {
    TCardControllerProtocol* old = GetController(card);
    if (!old)
        CocoaUtilities::Fatal(
            QStringLiteral("The card can't be reloaded because it has no controller loaded."));
    Instantiate(card, true);
    old->close();
    Retire(old);
}

TCard* TSheetManager::FindCard(const QString& uuid) const {
    if (!m_activeSheet) return nullptr;
    for (TObject* card : *m_activeSheet->GetAllCards())
        if (static_cast<TCard*>(card)->GetUUID() == uuid) return static_cast<TCard*>(card);
    return nullptr;
}

void TSheetManager::UpdateCardPreview(TCard* card) {
    TCardControllerProtocol* controller = GetController(card);
    if (!controller) return;
    const QImage image = controller->capturePreviewImage();
    if (!image.isNull()) card->SetPreviewImage(image);
}

QImage TSheetManager::GeneratePreviewImage(const QSizeF& screenSize, double scale) const {
    if (m_controllers.isEmpty() || !m_delegate) return {};
    scale = std::max(scale, 1.0);
    const QSize size = (screenSize * 0.125 * scale).toSize();
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (TCardControllerProtocol* controller : m_controllers) {
        QRectF frame;
        const QImage preview = m_delegate->previewForController(controller, &frame);
        if (preview.isNull()) continue;
        const QRectF target(frame.x() * 0.125, frame.y() * 0.125, frame.width() * 0.125,
                            frame.height() * 0.125);
        // Each card throws a soft shadow 4 pixels right and down.
        CGUtilities::CGContextDrawShadowOfImage(
            painter, target, preview, {QPointF(4, 4), 8, CGUtilities::CGRGBColorMake(0, 0, 0, 0.3)});
        painter.drawImage(target, preview);
    }
    return image;
}

QImage TSheetManager::GeneratePreviewImage() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? GeneratePreviewImage(QSizeF(screen->geometry().size()), screen->devicePixelRatio())
                  : GeneratePreviewImage(QSizeF(1280, 800));
}

// SheetLookup

SheetLookup::SheetLookup(const TObjectArray* sheets)
    : SheetLookup(sheets, StringPathUtilities::fileIdentity) {}

SheetLookup::SheetLookup(const TObjectArray* sheets, const IdentityReader& identityOf) {
    m_byPath.reserve(sheets->Count());
    m_byIdentity.reserve(sheets->Count());
    for (TObject* object : *sheets) {
        auto* sheet = static_cast<TSheet*>(object);
        if (!sheet) continue;
        // A folder no longer at its path (renamed or moved elsewhere) is known by what it was. A
        // folder made anew at its path (a sync program bringing the old name back) that is not this
        // sheet is not its folder either.
        const std::optional<StringPathUtilities::FileIdentity> identity = identityOf(sheet->GetPath());
        const std::optional<StringPathUtilities::FileIdentity> recorded = sheet->GetFolderIdentity();
        if (identity && (!recorded || *identity == *recorded ||
                         TSheet::StoredUUID(sheet->GetPath()) == sheet->GetUUID())) {
            add(sheet, identity);
            continue;
        }
        m_elsewhere.insert(sheet);
        if (recorded && !m_byIdentity.contains(*recorded)) m_byIdentity.insert(*recorded, sheet);
        if (!identity) add(sheet, recorded);
        if (!sheet->GetUUID().isEmpty() && !m_goneByUUID.contains(sheet->GetUUID()))
            m_goneByUUID.insert(sheet->GetUUID(), sheet);
    }
}

void SheetLookup::add(TSheet* sheet) {
    if (sheet) add(sheet, StringPathUtilities::fileIdentity(sheet->GetPath()));
}

void SheetLookup::add(TSheet* sheet, const std::optional<StringPathUtilities::FileIdentity>& identity) {
    const QString path = sheet->GetPath();
    if (path.isEmpty()) return;
    // The first registered sheet of a folder is the one found, as a walk through them finds it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!m_byPath.contains(absolute)) m_byPath.insert(absolute, sheet);
    if (identity && !m_byIdentity.contains(*identity)) m_byIdentity.insert(*identity, sheet);
}

TSheet* SheetLookup::find(const QString& path,
                          const std::optional<StringPathUtilities::FileIdentity>& identity) const {
    if (path.isEmpty()) return nullptr;
    if (TSheet* sheet = m_byPath.value(QFileInfo(path).absoluteFilePath())) return sheet;
    TSheet* sheet = identity ? m_byIdentity.value(*identity) : nullptr;
    // Found where its folder went (renamed or moved): the same sheet only, as a freed inode is reused.
    if (sheet && isElsewhere(sheet) && TSheet::StoredUUID(path) != sheet->GetUUID()) return nullptr;
    if (sheet || m_goneByUUID.isEmpty()) return sheet;
    // Renamed by a sync program (the folder deleted and made anew): known by the sheet's uuid.
    sheet = m_goneByUUID.value(TSheet::StoredUUID(path));
    return sheet && isElsewhere(sheet) ? sheet : nullptr;
}

// TSheetManagerItem

TSheetManagerItem* TSheetManagerItem::Create(TSheet* sheet) {
    TSheetManagerItem* item = Allocate();
    item->Initialize();
    item->m_sheet = sheet;
    if (sheet) item->SetPath(sheet->GetPath());
    return item;
}

void TSheetManagerItem::Initialize() {
    TTreeNode::Initialize();
    SetMaintainCocoaObject(true);
}

void TSheetManagerItem::EncodeData(TArchiver* archiver) {
    TTreeNode::EncodeData(archiver);
    if (!m_path.isEmpty()) archiver->SetValue(kName, QFileInfo(m_path).fileName());
}

void TSheetManagerItem::DecodeData(TArchiver* archiver) {
    TTreeNode::DecodeData(archiver);
    if (archiver->ContainsKey(kName)) m_path = archiver->GetStringValue(kName);
}

void TSheetManagerItem::Show() const {
    Diagnostics::line(GetTitle() + QStringLiteral(" => ") + GetDebugString());
}

void TSheetManagerItem::SetPath(const QString& path) {
    m_path = path;
    if (m_sheet) m_sheet->SetPath(path);
}

QString TSheetManagerItem::GetTitle() const {
    return m_path.isEmpty() ? QString() : StringPathUtilities::lastPathComponentWithoutExtension(m_path);
}

QImage TSheetManagerItem::GetImage() const {
    return m_sheet ? m_sheet->GetPreviewImage() : FolderImage();
}

QImage TSheetManagerItem::FolderImage() {
    static const QImage image = [] {
        QImage folder(32, 32, QImage::Format_ARGB32_Premultiplied);
        folder.fill(Qt::transparent);
        QPainter painter(&folder);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(70, 110, 160), 1.5));
        painter.setBrush(QColor(120, 170, 220));
        painter.drawRoundedRect(QRectF(3, 6, 12, 6), 2, 2);
        painter.drawRoundedRect(QRectF(3, 9, 26, 18), 2, 2);
        return folder;
    }();
    return image;
}

TSheetManagerItem* TSheetManagerItem::FindItem(const QString& path, bool deep) const {
    if (deep) {
        for (TObject* node : *const_cast<TSheetManagerItem*>(this)->GetAllChildren())
            if (samePath(static_cast<TSheetManagerItem*>(node)->m_path, path))
                return static_cast<TSheetManagerItem*>(node);
        return nullptr;
    }
    for (qint64 i = 0; i < ChildCount(); ++i)
        if (samePath(static_cast<TSheetManagerItem*>(GetChild(i))->m_path, path))
            return static_cast<TSheetManagerItem*>(GetChild(i));
    return nullptr;
}

TSheetManagerItem* TSheetManagerItem::FindItemNamed(const QString& name) const {
    for (qint64 i = 0; i < ChildCount(); ++i) {
        auto* child = static_cast<TSheetManagerItem*>(GetChild(i));
        if (QFileInfo(child->m_path).fileName().compare(name, Qt::CaseInsensitive) == 0) return child;
    }
    return nullptr;
}

TSheetManagerItem* TSheetManagerItem::FindItem(const TSheet* sheet, bool deep) const {
    if (deep) {
        for (TObject* node : *const_cast<TSheetManagerItem*>(this)->GetAllChildren())
            if (static_cast<TSheetManagerItem*>(node)->m_sheet == sheet)
                return static_cast<TSheetManagerItem*>(node);
        return nullptr;
    }
    for (qint64 i = 0; i < ChildCount(); ++i)
        if (static_cast<TSheetManagerItem*>(GetChild(i))->m_sheet == sheet)
            return static_cast<TSheetManagerItem*>(GetChild(i));
    return nullptr;
}

TSheetManagerGroupItem* TSheetManagerGroupItem::Create(const QString& path) {
    TSheetManagerGroupItem* item = Allocate();
    item->Initialize();
    item->SetPath(path);
    return item;
}

TSheetManagerItem* wrappedSheetManagerItem(const NSObjectWrapperPtr& wrapper) {
    return wrapper ? wrapper->wrapped<TSheetManagerItem>() : nullptr;
}
