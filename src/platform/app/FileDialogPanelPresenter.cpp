/*
 * Turns an OpenPanel description into settings on a Qt file dialog and runs it modally, so the
 * chosen paths come back in the panel. configure() sets the mode, the filters and an optional
 * message. runModal() builds the dialog, lets a quit request reject it, and maps the result to a
 * modal response.
 */
#include "FileDialogPanelPresenter.h"

#include "platform/Questions.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>

namespace {

// One filter per type, after one that shows the files of every type, which the dialog starts with.
QStringList nameFilters(const QStringList& mimeTypes) {
    // Types that are unknown or have no patterns are skipped. "All readable files" is added only
    // when more than one filter remains, because a lone filter already shows every readable file.
    const QMimeDatabase database;
    QStringList filters;
    QStringList everyPattern;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        if (!type.isValid() || type.globPatterns().isEmpty()) continue;
        filters << type.filterString();
        everyPattern << type.globPatterns();
    }
    everyPattern.removeDuplicates();
    if (filters.size() > 1)
        filters.prepend(QStringLiteral("All readable files (%1)").arg(everyPattern.join(QLatin1Char(' '))));
    return filters;
}

} // namespace

void FileDialogPanelPresenter::configure(QFileDialog& dialog, const OpenPanel& panel) {
    // The platform's own dialogs can't be held to these settings, nor show the message.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(panel.title);
    if (!panel.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (!panel.directory.isEmpty()) dialog.setDirectory(panel.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode is used only when files cannot be chosen. With both allowed, the file modes
    // apply.
    if (panel.canChooseDirectories && !panel.canChooseFiles)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                         : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, !panel.canChooseFiles);
    // ReadOnly hides the dialog's new-folder action.
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories);
    if (!panel.allowedMimeTypes.isEmpty()) dialog.setNameFilters(nameFilters(panel.allowedMimeTypes));
    if (!panel.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : panel.allowedExtensions) patterns << QStringLiteral("*.") + extension;
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    // Folders that are documents are folders here, so packages are always browsable.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // The message goes in a new last row spanning every column. It needs the grid layout of Qt's
    // own dialog, and without one the message is dropped.
    if (grid && !panel.message.isEmpty()) {
        auto* label = new QLabel(panel.message, &dialog);
        label->setObjectName(QStringLiteral("panelMessage"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

int FileDialogPanelPresenter::runModal(OpenPanel& panel, QObject* window) {
    // Cleared first, so every cancel path leaves no paths.
    panel.chosenPaths.clear();
    if (Questions::quitRequested()) return NSModalResponseCancel;
    QFileDialog dialog(qobject_cast<QWidget*>(window));
    configure(dialog, panel);
    // While the dialog runs, a quit request rejects it through this registration.
    const Questions::Open open([&dialog] { dialog.reject(); });
    // A quit requested during exec() cancels even an accepted dialog.
    if (dialog.exec() != QDialog::Accepted || Questions::quitRequested()) return NSModalResponseCancel;
    panel.chosenPaths = dialog.selectedFiles();
    return panel.chosenPaths.isEmpty() ? NSModalResponseCancel : NSModalResponseOK;
}
