/*
 * Exercises PanelPresenter in three setups. A scoped scripted presenter answers modal panels from
 * a queue and records each one. With no presenter installed, a panel is written out as a
 * diagnostic line and cancelled. FileDialogPanelPresenter::configure maps an OpenPanel's title,
 * message, prompt, folder, choice flags and MIME types onto a QFileDialog, whose settings the
 * tests then read back.
 */
#include "platform/Diagnostics.h"
#include "platform/PanelPresenter.h"
#include "platform/app/FileDialogPanelPresenter.h"

#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Panels, ScriptedAnswersComeBackInOrderThenCancel) {
    ScopedScriptedPanelPresenter presenter;
    presenter.setNextChoice({"/a", "/b"});
    OpenPanel panel;
    panel.title = "Open";
    EXPECT_EQ(PanelPresenter::shared().runModal(panel), NSModalResponseOK);
    EXPECT_EQ(panel.chosenPaths, (QStringList{"/a", "/b"}));
    // The scripted answers are used up, so this run cancels and clears the paths the previous run
    // left in the panel.
    EXPECT_EQ(PanelPresenter::shared().runModal(panel), NSModalResponseCancel);
    EXPECT_TRUE(panel.chosenPaths.isEmpty());
    // Both runs are recorded, the cancelled one included, in the order they were asked.
    ASSERT_EQ(presenter.panels().size(), 2u);
    EXPECT_EQ(presenter.panels()[0].title, "Open");
}

TEST(Panels, WithoutAPresenterPanelsAreWrittenOutAndCancelled) {
    Diagnostics::Capture capture;
    OpenPanel panel;
    panel.title = "Locate Folder";
    EXPECT_EQ(PanelPresenter::shared().runModal(panel), NSModalResponseCancel);
    // The capture holds exactly one line, built from the panel kind and its title.
    EXPECT_EQ(capture.lines(), QStringList{"Open panel: Locate Folder"});
}

TEST(Panels, FileDialogsAreSetUpAsThePanelAsks) {
    QTemporaryDir dir;
    OpenPanel panel;
    panel.title = "Locate Folder";
    panel.message = "Find the <b>sheet</b> folder.";
    panel.prompt = "Choose";
    panel.directory = dir.path();
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = false;
    QFileDialog dialog;
    FileDialogPanelPresenter::configure(dialog, panel);
    EXPECT_EQ(dialog.windowTitle(), "Locate Folder");
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Choose");
    // Directories only, with files not choosable, gives Directory mode, and forbidding new
    // directories shows up as the ReadOnly option.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
    auto* message = dialog.findChild<QLabel*>("panelMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), panel.message);
    // The message label uses plain text, so the <b> in the message shows literally instead of
    // turning bold.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
}

TEST(Panels, AFileDialogOfSeveralTypesStartsWithTheirFilesTogether) {
    OpenPanel panel;
    panel.allowedMimeTypes = {"image/bmp", "image/png", "image/jpeg"};
    QFileDialog dialog;
    FileDialogPanelPresenter::configure(dialog, panel);
    const QStringList filters = dialog.nameFilters();
    // Three types give four filters: one that combines every pattern and is selected first, then
    // one per type in the order given, which puts png at index 2.
    ASSERT_EQ(filters.size(), 4);
    const QString first = dialog.selectedNameFilter();
    EXPECT_EQ(first, filters.first());
    // image/jpeg contributes both *.jpg and *.jpeg to the combined filter.
    for (const char* pattern : {"*.bmp", "*.png", "*.jpg", "*.jpeg"})
        EXPECT_TRUE(first.contains(QLatin1String(pattern))) << pattern << " in " << first.toStdString();
    EXPECT_TRUE(filters[2].contains("*.png")) << "each type keeps its own filter";

    panel.allowedMimeTypes = {"text/rtf"}; // one type: its own filter alone
    QFileDialog single;
    FileDialogPanelPresenter::configure(single, panel);
    EXPECT_EQ(single.nameFilters().size(), 1);
}

} // namespace
