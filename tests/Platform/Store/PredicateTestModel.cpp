/*
 * Makes collections for the tests and registers both model classes by name, pairing each key
 * string with a getter and a setter. The registrations are namespace-scope constants, so no test
 * has to call anything for them.
 */
#include "PredicateTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace predicatetest {

// Two calls with equal arguments still give two distinct objects.
std::shared_ptr<TestCollection> TestCollection::make(const QString &identifier, int rank)
{
    auto collection = std::make_shared<TestCollection>();
    collection->setIdentifier(identifier);
    collection->setRank(rank);
    return collection;
}

namespace {

using platform::ClassRegistration;

// These strings, not the C++ names, are what a format such as "ANY collections.rank > 2" spells.
const auto collectionClass = ClassRegistration<TestCollection>(QStringLiteral("PredicateTestCollection"))
                                 .property(QStringLiteral("identifier"), &TestCollection::identifier,
                                           &TestCollection::setIdentifier)
                                 .property(QStringLiteral("rank"), &TestCollection::rank, &TestCollection::setRank);

// A key a format reads must stand here: "nickname" does not, and reading it throws.
const auto routeClass = ClassRegistration<TestRoute>(QStringLiteral("PredicateTestRoute"))
                            .property(QStringLiteral("name"), &TestRoute::name, &TestRoute::setName)
                            .property(QStringLiteral("distance"), &TestRoute::distance, &TestRoute::setDistance)
                            .property(QStringLiteral("flagged"), &TestRoute::flagged, &TestRoute::setFlagged)
                            .property(QStringLiteral("index"), &TestRoute::index, &TestRoute::setIndex)
                            .property(QStringLiteral("date"), &TestRoute::date, &TestRoute::setDate)
                            .property(QStringLiteral("collections"), &TestRoute::collections,
                                      &TestRoute::setCollections);

} // namespace

} // namespace predicatetest
