#pragma once

#include "TrackNetworkModel/TNStoreFixture.h"

#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"

#include "Platform/Foundation/Error.h"

#include <QVariant>

#include <memory>

// A stored track network drawn for routing tests: locations on a grid of about a kilometre and
// paths between them whose lengths the test chooses, so that ties and cut-offs are exact.
class TrackNetworkRoutingFixture : public TNStoreFixture
{
protected:
    // The location at grid cell (row, column), 0.01° apart.
    std::shared_ptr<TNLocation> location(int row, int column)
    {
        auto made = manager->addLocationAtCoordinate({47.0 + 0.01 * row, 8.0 + 0.01 * column});
        EXPECT_TRUE(made);
        return made;
    }

    // A path from `from` to `to` of the given length with one profile, travelled both ways
    // (accessibility 2) or only from `from` (1).
    std::shared_ptr<TNPathProfile> link(const std::shared_ptr<TNLocation> &from, const std::shared_ptr<TNLocation> &to,
                                        double metres, qint64 accessibility = 2)
    {
        auto path = manager->addPathWithCourseLocations({from->location(), to->location()}, {from, to});
        EXPECT_TRUE(path);
        if (!path)
            return nullptr;
        // The course gives the first value; the test's length replaces it. What else follows
        // from the course (ascent, descent, and the length once more) is brought up to date
        // first, from the length it has now: left waiting, that update would come at a turn of
        // the main loop past a delay and put the course's length back over the test's, in the
        // middle of a search on a slow machine and after it on a fast one.
        path->distance();
        path->updateTrackDependencies();
        path->setValueForKey(QVariant(metres), QStringLiteral("distance"));
        EXPECT_DOUBLE_EQ(path->distance().value_or(-1), metres);
        const auto profiles = manager->addProfilesForPath(path, accessibility);
        EXPECT_EQ(profiles.size(), 1);
        return profiles.value(0);
    }

    void save()
    {
        platform::Error error;
        manager->save(&error);
        ASSERT_FALSE(error) << error.localizedDescription().toStdString();
    }
};
