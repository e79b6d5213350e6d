/*
 * Builds the info popover contents of link, file and image rows. TURLInfoViewController fills a
 * form from the retained attachment. Each edit is written back to the item, then refreshRow
 * updates the row at once and queues its relayout. TFileInfoViewController reuses that form with a
 * read-only path and a Locate button shown only while the file is missing.
 * TImageInfoViewController maps a per-cent slider onto the image's pixel size and updates the row
 * directly.
 */
#include "LinkInfoPopovers.h"

#include "CardItemRowViewController.h"
#include "LinkURL.h"
#include "model/CardItems.h"
#include "platform/PanelPresenter.h"
#include "platform/Scheduler.h"
#include "utilities/StringPathUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

// The icon edge lengths offered; each combo entry carries its length as data.
const int kIconSizes[] = {16, 24, 32, 48, 64, 128};
// The name under which refreshRow queues the row's relayout with the Scheduler.
const QString kRecalculateRow = QStringLiteral("recalculateRow");

// Finds the row controller that shows an item. Null when there is no item, or its view
// representation is not a row controller.
TCardItemRowViewController* rowOf(TCardItem* item) {
    return item ? dynamic_cast<TCardItemRowViewController*>(item->GetViewRepresentation()) : nullptr;
}

} // namespace

// TURLInfoViewController

TURLInfoViewController::TURLInfoViewController(TURLAttachment* attachment, QWidget* parent)
    : QWidget(parent), m_urlAttachment(Ref<TURLAttachment>::retain(attachment)) {
    m_nameField = new QLineEdit(this);
    m_urlField = new QLineEdit(this);
    m_urlLabel = new QLabel(tr("URL"), this);
    m_iconButton = new QComboBox(this);
    m_nameField->setAccessibleName(tr("Name"));
    m_urlField->setAccessibleName(tr("URL"));
    m_iconButton->setAccessibleName(tr("Icon Size"));
    // Worked: the entry for 16 reads "16 × 16" and carries 16, which findData looks up below.
    for (int size : kIconSizes) m_iconButton->addItem(tr("%1 × %1").arg(size), size);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();

    auto* form = new QFormLayout(this);
    form->addRow(tr("Name"), m_nameField);
    form->addRow(m_urlLabel, m_urlField);
    // An unlabelled row for the refusal or missing-file message, hidden until there is something
    // to say.
    form->addRow(QString(), m_messageLabel);
    form->addRow(tr("Icon"), m_iconButton);

    m_nameField->setText(attachment->GetPlainText());
    if (!attachment->GetURL().isEmpty()) m_urlField->setText(attachment->GetURL().toString());
    // Matches the stored width truncated to a whole number. A width not in kIconSizes leaves the
    // first entry selected.
    const int row = m_iconButton->findData(int(std::trunc(attachment->GetImageSize().width())));
    if (row >= 0) m_iconButton->setCurrentIndex(row);

    connect(m_nameField, &QLineEdit::editingFinished, this, [this] { nameChanged(); });
    // The file subclass makes this field read-only, so its path text is never parsed as an
    // address.
    connect(m_urlField, &QLineEdit::editingFinished, this, [this] {
        if (!m_urlField->isReadOnly()) urlChanged();
    });
    // activated fires only on a user's choice, not on the setCurrentIndex above, so opening the
    // popover writes nothing.
    connect(m_iconButton, &QComboBox::activated, this, [this] { sizeChanged(); });
}

TURLInfoViewController::~TURLInfoViewController() = default;

void TURLInfoViewController::refreshRow() {
    TCardItemRowViewController* row = rowOf(m_urlAttachment.get());
    if (!row) return;
    // Shows the new name, address or icon at once. The relayout that follows runs on a later pass
    // with zero delay.
    row->update();
    // Dropped with the row when it goes first.
    Scheduler::shared().performAfterDelay(row, kRecalculateRow, 0.0, [row] { row->recalculateRow(); });
}

void TURLInfoViewController::nameChanged() {
    // An edit that ends without a change does nothing, so focus leaving the field neither touches
    // the item nor redraws the row.
    if (m_nameField->text() == m_urlAttachment->GetPlainText()) return;
    m_urlAttachment->SetText(m_nameField->text());
    refreshRow();
}

bool TURLInfoViewController::urlChanged() {
    QString error;
    const std::optional<QUrl> url = LinkURL::fromUserText(m_urlField->text(), &error);
    if (!url) {
        m_messageLabel->setText(tr("This address can't be used: %1 The link stays as it was.").arg(error));
        m_messageLabel->show();
        // On refusal, puts the field back to the stored address so it never shows one the item
        // doesn't hold; an empty stored URL gives an empty field.
        const QUrl old = m_urlAttachment->GetURL();
        m_urlField->setText(old.isEmpty() ? QString() : old.toString());
        return false;
    }
    m_messageLabel->clear();
    m_messageLabel->hide();
    // An accepted address equal to the stored one clears the message but leaves the item and row
    // alone.
    if (*url != m_urlAttachment->GetURL()) {
        m_urlAttachment->SetURL(*url);
        refreshRow();
    }
    return true;
}

void TURLInfoViewController::sizeChanged() {
    // An entry without int data gives 0 and is ignored.
    const double edge = m_iconButton->currentData().toInt();
    if (edge <= 0) return;
    m_urlAttachment->SetImageSize(QSizeF(edge, edge));
    refreshRow();
}

// TFileInfoViewController

TFileInfoViewController::TFileInfoViewController(TFileAttachment* attachment, QWidget* parent)
    : TURLInfoViewController(attachment, parent) {
    // Made read-only before anything is shown, so the base's editingFinished handler always skips
    // this field.
    urlField()->setReadOnly(true);
    urlLabel()->setText(tr("Path"));
    m_locateButton = new QPushButton(tr("Locate…"), this);
    // The base constructor installed its form as this widget's layout, so the Locate row goes
    // below the icon row.
    if (auto* form = qobject_cast<QFormLayout*>(layout())) form->addRow(QString(), m_locateButton);
    connect(m_locateButton, &QPushButton::clicked, this, [this] { locateFile(); });
    showPath();
}

TFileAttachment* TFileInfoViewController::fileAttachment() const {
    return static_cast<TFileAttachment*>(urlAttachment());
}

void TFileInfoViewController::showPath() {
    const QString path = fileAttachment()->GetPath();
    // Worked: a path under the home folder shows as "~/Documents/a.txt". An empty path keeps
    // whatever the base filled in from the URL.
    if (!path.isEmpty()) urlField()->setText(StringPathUtilities::stringByAbbreviatingWithTildeInPath(path));
    // An empty path counts as missing too, showing the message and the Locate button.
    const bool missing = path.isEmpty() || !QFileInfo::exists(path);
    messageLabel()->setText(missing ? tr("The file can't be found.") : QString());
    messageLabel()->setVisible(missing);
    m_locateButton->setVisible(missing);
}

bool TFileInfoViewController::locateFile() {
    OpenPanel panel;
    panel.title = tr("Locate File");
    panel.message = tr("Choose the file this row stands for.");
    const QString stored = fileAttachment()->GetPath();
    // Opens in the stored file's folder while that folder still exists; otherwise the panel picks
    // its own.
    const QString folder = QFileInfo(stored).absolutePath();
    if (!stored.isEmpty() && QFileInfo(folder).isDir()) panel.directory = folder;
    // Cancel, or OK with nothing chosen, changes nothing and answers false.
    if (PanelPresenter::shared().runModal(panel, window()) != NSModalResponseOK ||
        panel.chosenPaths.isEmpty())
        return false;
    // Only the first chosen path is stored.
    fileAttachment()->SetPath(panel.chosenPaths.first());
    showPath();
    refreshRow();
    return true;
}

// TImageInfoViewController

TImageInfoViewController::TImageInfoViewController(TImageAttachment* attachment, QWidget* parent)
    : QWidget(parent), m_imageAttachment(Ref<TImageAttachment>::retain(attachment)) {
    m_sizeSlider = new QSlider(Qt::Horizontal, this);
    // A percentage of the image's pixel size. It starts at 100 before the connection below, so
    // construction writes nothing.
    m_sizeSlider->setRange(10, 200);
    m_sizeSlider->setValue(100);
    m_borderButton = new QCheckBox(tr("Border"), this);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Size"), m_sizeSlider);
    form->addRow(QString(), m_borderButton);
    // Fires for every value while dragging. Each value updates and lays out the row at once rather
    // than queued.
    connect(m_sizeSlider, &QSlider::valueChanged, this, [this] { sizeChanged(); });
}

TImageInfoViewController::~TImageInfoViewController() = default;

void TImageInfoViewController::sizeChanged() {
    // Worked: 50 on a 640×480 image gives 320×240 points.
    const double scale = m_sizeSlider->value() / 100.0;
    const QSize pixels = m_imageAttachment->GetImagePixelSize();
    m_imageAttachment->SetImageSize(QSizeF(scale * pixels.width(), scale * pixels.height()));
    if (TCardItemRowViewController* row = rowOf(m_imageAttachment.get())) {
        row->update();
        row->recalculateRow();
    }
}
