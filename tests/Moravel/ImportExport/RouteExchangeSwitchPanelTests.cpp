/*
 * Drives the pane that switches between the course download and upload panels, through a
 * document's panel host, and checks which panel is open, which button is checked and what closing
 * does. The fixture installs a factory so that the host gets a real RouteExchangeSwitchPanel, and
 * gives the host a stack double to hold it. Each test opens the pane by a host command and reads
 * it back from the host, so a null pane() means that the document has dropped it.
 */
#include "ImportExport/RouteExchangeSwitchPanel.h"

#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteCourseUploadController.h"

#include "Document/DocumentWindowFixture.h"
#include "Document/SidePanelDoubles.h"

#include "Platform/Foundation/SecretStore.h"

#include <QPushButton>

#include <gtest/gtest.h>

// Helpers and tests in a namespace of their own: unity builds put this file together with others.
namespace RouteExchangeSwitchPanelTests {

// The portal search panel with its portals silent: the pane's tests ask nothing of the network.
class SearchPanelStandIn : public RouteCourseImportController
{
public:
    using RouteCourseImportController::RouteCourseImportController;

protected:
    std::shared_ptr<AbstractRouteWebImporter> importerWithName(const QString &, const std::shared_ptr<HVCache> &) override
    {
        return nullptr;
    }
};

// Makes the real exchange pane; the document knows panels only through the factory.
class ExchangeFactory : public MRSidePanelFactory
{
public:
    std::shared_ptr<RouteCourseImportController> routeCourseImportControllerWithDelegate(platform::Document *) override
    {
        return std::make_shared<SearchPanelStandIn>();
    }
    std::shared_ptr<RouteExchangeSwitchPanel> routeExchangeSwitchPanelWithNibName(const QString &nibName) override
    {
        nibNames.append(nibName);
        auto pane = std::make_shared<RouteExchangeSwitchPanel>();
        made = pane;
        return pane;
    }
    QStringList nibNames;
    // Weak, so that the factory never keeps a pane alive which the document has let go.
    std::weak_ptr<RouteExchangeSwitchPanel> made;
};

class RouteExchangeSwitchPanelTest : public documentwindowtest::DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        window->show();
        // Factory and secret store are shared by the whole process, so both must be in place
        // before a test first asks for the pane.
        platform::SecretStore::setShared(std::make_shared<platform::MemorySecretStore>());
        factory = std::make_shared<ExchangeFactory>();
        MRSidePanelFactory::setFactory(factory);
        document->panelHost().setPaneController(stack);
    }

    void TearDown() override
    {
        // The store is reset last, so whatever runs while the base fixture tears down still finds
        // it.
        MRSidePanelFactory::setFactory(nullptr);
        DocumentWindowTest::TearDown();
        platform::SecretStore::setShared(nullptr);
    }

    // Asks the host anew on each call, since a kept pointer would hide that the pane is gone.
    std::shared_ptr<RouteExchangeSwitchPanel> pane() const { return document->panelHost().routeExchangeSwitchPanelController(); }

    std::shared_ptr<ExchangeFactory> factory;
    std::shared_ptr<sidepaneldoubles::PaneStackDouble> stack = std::make_shared<sidepaneldoubles::PaneStackDouble>();
};

TEST_F(RouteExchangeSwitchPanelTest, ImportCommandShowsTheDownloadPanel)
{
    document->panelHost().showCourseImportPane(nullptr);
    ASSERT_NE(pane(), nullptr);
    EXPECT_EQ(factory->nibNames, QStringList{RouteExchangeSwitchPanel::NibName});
    ASSERT_NE(pane()->downloadController(), nullptr);
    EXPECT_FALSE(pane()->downloadController()->isClosed());
    EXPECT_EQ(pane()->uploadController(), nullptr) << "the upload panel is made on first use";
    EXPECT_TRUE(pane()->importButton()->isChecked());
    EXPECT_FALSE(pane()->uploadButton()->isChecked());
}

TEST_F(RouteExchangeSwitchPanelTest, ButtonsSwitchBetweenThePanelsAndKeepThem)
{
    document->panelHost().showCourseUploadPane(nullptr);
    ASSERT_NE(pane(), nullptr);
    // Held strongly through both switches, so that equality further down means the same object and
    // not a new one at a reused address.
    const auto upload = pane()->uploadController();
    ASSERT_NE(upload, nullptr);
    EXPECT_FALSE(upload->isClosed());
    EXPECT_EQ(pane()->currentPanelIndex(), RouteExchangeSwitchPanel::UploadPanelIndex);
    EXPECT_FALSE(pane()->importButton()->isChecked());
    EXPECT_TRUE(pane()->uploadButton()->isChecked());

    pane()->importButton()->click();
    EXPECT_EQ(pane()->currentPanelIndex(), RouteExchangeSwitchPanel::DownloadPanelIndex);
    EXPECT_TRUE(pane()->importButton()->isChecked());
    EXPECT_FALSE(pane()->uploadButton()->isChecked());

    pane()->uploadButton()->click();
    EXPECT_EQ(pane()->uploadController(), upload) << "a panel is made once and opened again";
    EXPECT_FALSE(upload->isClosed());
    EXPECT_TRUE(pane()->uploadButton()->isChecked());
}

TEST_F(RouteExchangeSwitchPanelTest, ClosingOnePanelClosesTheOtherAndThePane)
{
    // The second round also shows that the host makes a new pane after the first was closed.
    for (const bool closeUpload : {true, false}) {
        SCOPED_TRACE(closeUpload ? "upload closed" : "download closed");
        document->panelHost().showCourseUploadPane(nullptr);
        ASSERT_NE(pane(), nullptr);
        const std::weak_ptr<RouteExchangeSwitchPanel> shown = pane();
        const auto upload = pane()->uploadController();
        // The upload command must have made the download panel too, whereas the import command
        // leaves the upload panel unmade.
        const auto download = pane()->downloadController();
        // These strong references let both panels be asked for their state after the pane is gone;
        // the pane itself is held weakly so that it can expire.
        ASSERT_TRUE(upload && download);

        if (closeUpload)
            upload->close();
        else
            download->close();
        EXPECT_TRUE(upload->isClosed());
        EXPECT_TRUE(download->isClosed());
        EXPECT_EQ(pane(), nullptr) << "the document let the pane go";
        // Something else may still hold the pane for a while, in which case it must at least be
        // closed.
        EXPECT_TRUE(shown.expired() || shown.lock()->isClosed());
    }
}

} // namespace RouteExchangeSwitchPanelTests
