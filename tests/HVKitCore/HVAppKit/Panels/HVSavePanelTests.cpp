/*
 * Drives a save panel shown over a window and checks the proposed name, the type filters and which
 * blocks run when it ends. Showing returns while the dialog is still open, so the tests act on its
 * child widgets and then accept or reject it. The fixture records each block that runs in one
 * list, which gives both their number and their order. Settings are made before showing, and since
 * each showing creates a new dialog, the pointer has to be fetched again afterwards.
 */
#include "HVSavePanel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using moraveltest::runMainLoopUntil;

namespace {

// Finds the name field by the object name Qt gives it in its own widget dialog. A native dialog
// would have no such child, so this works only with Qt's version, and only once the panel has been
// shown.
QString nameField(HVSavePanel &panel)
{
    return panel.panel()->findChild<QLineEdit *>("fileNameEdit")->text();
}

struct PanelFixture
{
    PanelFixture()
    {
        window.resize(700, 500);
        window.show();
        // Types and descriptions are paired by position: the first of each gives "Google Earth
        // (*.kml)".
        panel.setAllowedFileTypes({"kml", "gpx"});
        panel.setAllowedFileTypeDescriptions({"Google Earth", "GPS Exchange"});
        panel.setUsesAllowedFileTypesAccessoryView(true);
        // Both blocks capture this, so the fixture has to stay where it was built and must not be
        // copied or moved.
        panel.setFinalizeBlock([this] { ran << "finalize"; });
    }

    void show()
    {
        // The prefix tells this entry from the finalize one and keeps the chosen path for the
        // checks.
        panel.showFromWindow(&window, [this](const QString &path) { ran << "completion " + path; });
    }

    QWidget window;
    HVSavePanel panel;
    QStringList ran;
};

} // namespace

TEST(HVSavePanel, TheTypeChoiceSwitchesTheNamesExtension)
{
    PanelFixture f;
    f.panel.setNameFieldStringValue("track.gpx");
    f.show();
    ASSERT_TRUE(runMainLoopUntil([&] { return f.panel.panel()->isVisible(); }));
    QFileDialog *dialog = f.panel.panel();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &f.window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The name was proposed as track.gpx, but the first type is the selected one, so its extension
    // replaces the given one.
    EXPECT_EQ(nameField(f.panel), "track.kml");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Google Earth (*.kml)", "GPS Exchange (*.gpx)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Google Earth (*.kml)");
    EXPECT_EQ(dialog->labelText(QFileDialog::FileType), "format:");

    // The user picks the second description.
    auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setFocus();
    // A real key press moves the combo box from the first entry to the second, so the dialog
    // reacts as it would to a user.
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(nameField(f.panel), "track.gpx");
    EXPECT_EQ(dialog->selectedNameFilter(), "GPS Exchange (*.gpx)");
    EXPECT_EQ(dialog->defaultSuffix(), "gpx");

    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual and still reaches the file dialog's own handling.
    static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    // Closing runs both blocks before accept() returns, completion first. The assertion also
    // guards the indexed reads below.
    ASSERT_EQ(f.ran.size(), 2);
    EXPECT_TRUE(f.ran.at(0).startsWith("completion /")) << f.ran.at(0).toStdString();
    EXPECT_TRUE(f.ran.at(0).endsWith("/track.gpx")) << f.ran.at(0).toStdString();
    EXPECT_EQ(f.ran.at(1), "finalize");
    // The chosen file can still be read after the panel has closed.
    EXPECT_TRUE(f.panel.URL().toLocalFile().endsWith("/track.gpx"));
}

TEST(HVSavePanel, ANameWithoutExtensionGainsTheFirstAllowedOne)
{
    struct Case
    {
        const char *name;
        QString proposed;
        QString shown;
    };
    // Only the last extension is replaced, so the inner dots of run.2026.05 survive. A leading dot
    // starts a hidden name and not an extension, so .route keeps it and gains .kml.
    const Case cases[] = {
        {"no extension", "Morning run", "Morning run.kml"},
        {"dots inside", "run.2026.05.gpx", "run.2026.05.kml"},
        {"hidden file", ".route", ".route.kml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        f.panel.setNameFieldStringValue(c.proposed);
        f.show();
        // The name is already in place when showing returns, so no event loop is needed first.
        EXPECT_EQ(nameField(f.panel), c.shown);
        f.panel.panel()->reject();
    }
}

TEST(HVSavePanel, CancellingRunsOnlyTheFinalizeBlock)
{
    PanelFixture f;
    // The block maps a key to its text and returns other keys unchanged. It is set before showing
    // because the labels are read right after.
    f.panel.setLocalizationBlock([](const QString &key) { return key == "format:" ? QString("Format:") : key; });
    f.panel.setPrompt("Export");
    f.show();
    EXPECT_EQ(f.panel.panel()->labelText(QFileDialog::FileType), "Format:");
    EXPECT_EQ(f.panel.panel()->labelText(QFileDialog::Accept), "Export");
    f.panel.panel()->reject();
    // A cancelled panel has no path to report, so the completion block stays silent.
    EXPECT_EQ(f.ran, QStringList{"finalize"});

    // Each showing makes a new panel.
    QFileDialog *first = f.panel.panel();
    f.show();
    EXPECT_NE(f.panel.panel(), first);
    f.panel.panel()->reject();
    EXPECT_EQ(f.ran, QStringList({"finalize", "finalize"}));
}

TEST(HVSavePanel, WithoutTheTypeChoiceThePanelAllowsEveryType)
{
    HVSavePanel panel;
    EXPECT_TRUE(panel.URL().isEmpty()) << "nothing shown yet";
    panel.setAllowedFileTypes({"kml", "gpx"});
    panel.setCanCreateDirectories(true);
    // Both the window and the completion block may be null.
    panel.showFromWindow(nullptr, nullptr);
    // Without the choice, all patterns share one filter and there are no descriptions.
    EXPECT_EQ(panel.panel()->nameFilters(), QStringList{"*.kml *.gpx"});
    // QFileDialog refuses to create folders when ReadOnly is set, so allowing them means that the
    // option is off.
    EXPECT_FALSE(panel.panel()->testOption(QFileDialog::ReadOnly));
    panel.panel()->reject();
}
