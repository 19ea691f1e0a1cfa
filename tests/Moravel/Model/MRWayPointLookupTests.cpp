#include "ModelControllerFixture.h"

#include "MRWayPoint.h"
#include "MRWayPointLookup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MRWayPointLookupTestsFile {

using Lookup = modeltest::ModelControllerFixture;

std::shared_ptr<MRWayPoint> lookupWayPoint(double lat, double lon)
{
    return MRWayPoint::wayPointWithGeoPoint(HVMakeGeoPoint(0, 0, lon, lat));
}

// Places where a grid of cells could miss a neighbour: clusters a few metres apart across cell
// edges, far north where a degree of longitude is short, at the antimeridian and the equator.
MRModelController::WayPoints places()
{
    MRModelController::WayPoints list;
    const double metre = HVGeoLatitudeDegreesPerMeter;
    for (const auto &[lat, lon] : {std::pair{47.3, 8.5}, {0.0005, 0.0005}, {84.99, 20.0}, {-62.5, -70.1}, {12.0, 179.9997}}) {
        for (int i = 0; i < 12; ++i) {
            const double north = (i % 4) * 6.5 * metre;
            const double east = (i / 4) * 7.5 * metre / std::cos(lat * M_PI / 180.0);
            list.append(lookupWayPoint(lat + north, lon + east));
        }
    }
    return list;
}

// The lookup answers what the model's scan answers, in the model's order, for the 10 m rule, a
// way point's perimeter and a search wider than the grid is meant for; and it forgets a removed
// way point.
TEST_F(Lookup, AnswersAsTheModelsScanDoes)
{
    const MRModelController::WayPoints list = places();
    for (const auto &wayPoint : list) {
        model->addWayPoint(wayPoint);
    }
    MRWayPointLookup lookup(model->wayPoints());
    int matched = 0;
    for (const double accuracy : {MRModelController::WayPointAccuracy, MRWayPoint::DefaultPerimeter, 5000.0}) {
        for (const auto &wayPoint : list) {
            const auto expected = model->wayPointsMatchingWayPoint(wayPoint, accuracy);
            EXPECT_EQ(lookup.matching(wayPoint, accuracy), expected) << accuracy;
            matched += int(expected.size());
        }
    }
    EXPECT_GT(matched, 0) << "the places must have neighbours to find";

    const auto gone = model->wayPoints().at(1);
    lookup.remove(gone.get());
    EXPECT_FALSE(lookup.contains(gone.get()));
    EXPECT_FALSE(lookup.matching(model->wayPoints().at(0), 20).contains(gone));
}

// The 10 m rule of a batch: a way point near one the model has, or near one added before it in the
// same batch, is left out; one farther away is added.
TEST_F(Lookup, ABatchOfWayPointsKeepsOnePerPlace)
{
    const double metre = HVGeoLatitudeDegreesPerMeter;
    const auto existing = lookupWayPoint(47.3, 8.5);
    model->addWayPoint(existing);
    const auto nearExisting = lookupWayPoint(47.3 + 4 * metre, 8.5);
    const auto first = lookupWayPoint(47.3 + 40 * metre, 8.5);
    const auto nearFirst = lookupWayPoint(47.3 + 46 * metre, 8.5);
    const auto far = lookupWayPoint(47.3 + 80 * metre, 8.5);
    const auto added = model->undoableAddWayPoints({nearExisting, first, nearFirst, far, first});
    EXPECT_EQ(added, (MRModelController::WayPoints{first, far}));
    EXPECT_EQ(model->wayPoints(), (MRModelController::WayPoints{existing, first, far}));
}

} // namespace MRWayPointLookupTestsFile
