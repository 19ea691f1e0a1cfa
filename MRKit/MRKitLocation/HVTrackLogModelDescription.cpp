/*
 * Builds the schema of the track-log store in code and hands out one finished copy of it.
 * buildModel() registers the location transformer, describes sessions and entries and ties them
 * together; model() runs it once, finishes the result and shares it with later callers. The
 * attribute names are the keys that HVTrackLogSession reads and writes through valueForKey(), so
 * the two have to change together.
 */
#include "HVTrackLogModelDescription.h"

#include "HVTrackLogLocationValueTransformer.h"

#include "Platform/Store/EntityDescription.h"

#include <mutex>

using platform::AttributeType;

platform::ManagedObjectModelPtr HVTrackLogModelDescription::buildModel()
{
    // The location attribute below refers to its transformer by name, so that name is registered
    // before anything can use the model.
    HVTrackLogLocationValueTransformer::ensureRegistered();
    auto model = std::make_shared<platform::ManagedObjectModel>();

    auto &session = model->addEntity(QStringLiteral("HVTrackLogSession"), QStringLiteral("HVTrackLogSession"));
    session.addAttribute(QStringLiteral("identifier"), AttributeType::String).indexed = true;
    session.addAttribute(QStringLiteral("identifierHash"), AttributeType::Integer64).indexed = true;
    // allTrackSessions() sorts by this date, hence the index.
    session.addAttribute(QStringLiteral("creationDate"), AttributeType::Date).indexed = true;
    session.addAttribute(QStringLiteral("modificationDate"), AttributeType::Date);
    session.addAttribute(QStringLiteral("revision"), AttributeType::Integer32);
    session.addAttribute(QStringLiteral("title"), AttributeType::String);
    session.addAttribute(QStringLiteral("comment"), AttributeType::String);
    session.addAttribute(QStringLiteral("additionalProperties"), AttributeType::Transformable);
    session.addAttribute(QStringLiteral("source"), AttributeType::String);
    session.addToMany(QStringLiteral("dataPoints"), QStringLiteral("HVTrackLogEntry"), QStringLiteral("session"))
        .deleteRule = platform::DeleteRule::Cascade;

    auto &entry = model->addEntity(QStringLiteral("HVTrackLogEntry"));
    auto &timestamp = entry.addAttribute(QStringLiteral("timestamp"), AttributeType::Date);
    timestamp.indexed = true;
    // Entries are ordered by this time, so none may lack one; appendLocation() puts in the current
    // time when a location has none.
    timestamp.optional = false;
    entry.addAttribute(QStringLiteral("lap"), AttributeType::Integer64);
    entry.addAttribute(QStringLiteral("location"), AttributeType::Transformable).valueTransformerName =
        HVTrackLogLocationValueTransformer::transformerName();
    entry.addAttribute(QStringLiteral("event"), AttributeType::String);
    entry.addAttribute(QStringLiteral("tag"), AttributeType::Transformable);
    entry.addToOne(QStringLiteral("session"), QStringLiteral("HVTrackLogSession"), QStringLiteral("dataPoints"));

    model->setVersionIdentifiers({versionIdentifier()});
    return model;
}

platform::ManagedObjectModelPtr HVTrackLogModelDescription::model()
{
    static std::once_flag once;
    static platform::ManagedObjectModelPtr shared;
    // A failed build is final for the process: the block has then run, shared stays null and later
    // calls return null without another try.
    std::call_once(once, [] {
        auto model = buildModel();
        platform::Error error;
        // The description is fixed code: one that does not finish is a programming error the
        // store tests catch; callers then get no model rather than a broken one.
        if (model->finish(&error))
            shared = model;
        else
            qCritical("HVTrackLogModel does not finish: %s", qPrintable(error.localizedDescription()));
    });
    return shared;
}
