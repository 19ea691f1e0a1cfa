// The test utilities: data files by name and an in-memory store of the track network.

#include "TrackNetworkModelTestUtilities.h"

#include "OutputCapture.h"

#include "TNLandmark.h"

#include "Platform/Store/FetchRequest.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace TrackNetworkModelTestUtilitiesTests {

// Checks that a bare file name leads into the data folder while an absolute path passes unchanged,
// that the URL and the parsed document go by the same name, and that two contexts do not share a
// store. The first test reads from disk, so Landmarks.gpx has to stay in the data folder; the
// second needs no file of its own.
TEST(TrackNetworkModelTestUtilitiesTest, namesLeadIntoTheDataFolderAndPathsStayAsGiven)
{
    const QString path = TrackNetworkModelTestUtilities::pathWithName(QStringLiteral("Landmarks.gpx"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/tests/MRKit/TrackNetworkModel/UnitTestData/Landmarks.gpx"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(TrackNetworkModelTestUtilities::pathWithName(QStringLiteral("/tmp/elsewhere.gpx")), QStringLiteral("/tmp/elsewhere.gpx"));
    const QUrl url = TrackNetworkModelTestUtilities::URLWithName(QStringLiteral("Landmarks.gpx"));
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), path);

    EXPECT_FALSE(TrackNetworkModelTestUtilities::xmlDocumentWithName(QStringLiteral("Landmarks.gpx")).isNull());
    // A missing file is logged and gives no document.
    OutputCapture capture;
    // The capture has to be alive before this call, because the error is logged while the document
    // is being fetched. It starts after the good parse above, so its text comes from the missing
    // file.
    EXPECT_TRUE(TrackNetworkModelTestUtilities::xmlDocumentWithName(QStringLiteral("Missing.gpx")).isNull());
    EXPECT_TRUE(capture.standardError().contains("Missing.gpx"));
}

TEST(TrackNetworkModelTestUtilitiesTest, contextStoresTheTrackNetworkInMemory)
{
    const auto context = TrackNetworkModelTestUtilities::managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->concurrencyType(), platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    // The context hands back the base type, so the cast also proves that the entity name is tied
    // to the TNLandmark class; a null here stops the test before the setter.
    auto landmark = std::dynamic_pointer_cast<TNLandmark>(context->insertNewObjectForEntityForName(TNLandmark::entityName()));
    ASSERT_TRUE(landmark);
    landmark->setTitle(QStringLiteral("Hut"));
    platform::Error error;
    ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(context->countForFetchRequest(platform::FetchRequest(TNLandmark::entityName())), 1);
    // Every call makes a store of its own.
    EXPECT_EQ(TrackNetworkModelTestUtilities::managedObjectContext()->countForFetchRequest(
                  platform::FetchRequest(TNLandmark::entityName())),
              0);
}

} // namespace TrackNetworkModelTestUtilitiesTests
