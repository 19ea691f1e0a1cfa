/*
 * Turns a recorded session into a GPX document and proposes a path for it. An export checks its
 * arguments, copies track and attributes out on the session's context queue, builds the XML and
 * hands it to the import coordinator, which takes over the handler. The path and the GPX
 * identifier both come from the same sync identifier, so file name and content agree. Apart from
 * the shared instance no state is kept between calls.
 */
#include "HVTrackLogSessionExporter.h"

#include "Application+MRKitAdditions.h"
#include "GPXDocumentImporter.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "LocalizedShortDateFormatter.h"
#include "TBDispatchQueue.h"
#include "TNDocumentImportCoordinator.h"

#include "Platform/Store/ManagedObjectContext.h"

#include <QDir>
#include <QStringList>

#include <mutex>

namespace HVTrackLogSessionExporterFile {

// Runs the block where the session may be read: on its context's queue.
void readSession(const HVTrackLogSessionPtr &session, const std::function<void()> &block)
{
    // Waiting for the block lets callers capture locals by reference. Reads nest: a block may call
    // a method that reads the session again, so performBlockAndWait has to be reentrant. A null
    // session or one without a context runs the block directly on the calling thread.
    if (platform::ManagedObjectContext *context = session ? session->managedObjectContext() : nullptr)
        context->performBlockAndWait(block);
    else
        block();
}

// The check of a missing argument or result, reported under its name.
bool ensurePresent(bool present, const char *name)
{
    if (!present)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QLatin1String(name)));
    // The condition comes back unchanged, so callers still have to handle the failure after it is
    // reported.
    return present;
}

bool isUsableFolderName(const QString &part)
{
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    for (const QChar character : part)
        if (character.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace HVTrackLogSessionExporterFile

using namespace HVTrackLogSessionExporterFile;

std::shared_ptr<HVTrackLogSessionExporter> HVTrackLogSessionExporter::sharedInstance()
{
    static std::once_flag once;
    static std::shared_ptr<HVTrackLogSessionExporter> instance;
    // Threads racing for the first call wait here until the one instance exists.
    std::call_once(once, [] { instance = std::make_shared<HVTrackLogSessionExporter>(); });
    return instance;
}

void HVTrackLogSessionExporter::exportSession(const HVTrackLogSessionPtr &session, const QString &path, ErrorBlock block)
{
    // Three separate variables rather than one short-circuited condition, so that each missing
    // argument is reported.
    const bool hasSession = ensurePresent(session != nullptr, "session");
    const bool hasPath = ensurePresent(!path.isEmpty(), "path");
    const bool hasBlock = ensurePresent(bool(block), "block");
    auto fail = [&](const QString &description) {
        // Calling an empty std::function would throw, and this also runs when the handler itself
        // is what is missing.
        if (block)
            block(platform::Error::withDescription(ErrorDomain, 1, description));
    };
    if (!hasSession || !hasPath || !hasBlock) {
        fail(QStringLiteral("The recorded course cannot be exported without a course and a file."));
        return;
    }
    GeoLocationTrackPtr track;
    QVariantMap attributes;
    // Track and attributes are read in one block, so no other work on the context's queue comes
    // between them.
    readSession(session, [&] {
        track = session->track();
        if (track)
            attributes = trackAttributesForTrackLogSession(session);
    });
    if (!ensurePresent(track != nullptr, "track")) {
        fail(QStringLiteral("The recorded course has no locations to export."));
        return;
    }
    const std::optional<platform::XMLDocument> xmlDoc = GPXDocumentImporter::sharedDocumentImporter()->xmlDocumentWithLocations(
        track->locations(), track->title(), attributes);
    if (!ensurePresent(xmlDoc.has_value(), "xmlDoc")) {
        fail(QStringLiteral("The recorded course could not be written as GPX."));
        return;
    }
    // The handler is moved away here, so fail, which refers to the same variable, must not be used
    // after this.
    TNDocumentImportCoordinator::sharedCoordinator()->writeXMLDocument(*xmlDoc, path, TBDispatchQueue::mainQueue(),
                                                                      std::move(block));
}

QString HVTrackLogSessionExporter::pathWithRootPath(const QString &rootPath, const HVTrackLogSessionPtr &trackLogSession)
{
    if (!ensurePresent(!rootPath.isEmpty(), "rootPath") || !ensurePresent(trackLogSession != nullptr, "trackLogSession"))
        return {};
    QString toponym;
    QString identifier;
    readSession(trackLogSession, [&] {
        toponym = trackLogSession->regionToponym();
        identifier = syncIdentifierForTrackLogSession(trackLogSession);
    });
    QString path = rootPath;
    // The fragment never starts with "/", which matters because QDir::filePath returns an absolute
    // argument as it is and would lose the root. Without a usable place name the file lies
    // directly in the root.
    if (const QString fragment = pathFragmentForToponym(toponym); !fragment.isEmpty())
        path = QDir(path).filePath(fragment);
    return QDir(path).filePath(identifier + QStringLiteral(".gpx"));
}

QVariantMap HVTrackLogSessionExporter::trackAttributesForTrackLogSession(const HVTrackLogSessionPtr &session)
{
    QVariantMap attributes;
    if (!session)
        return attributes;
    readSession(session, [&] {
        if (const QString identifier = syncIdentifierForTrackLogSession(session); !identifier.isEmpty())
            attributes.insert(GPXDocumentImporter::IdentifierKey, identifier);
        if (const QString toponym = session->regionToponym(); !toponym.isEmpty())
            attributes.insert(GPXDocumentImporter::ToponymKey, toponym);
        if (const QString comment = session->comment(); !comment.isEmpty())
            attributes.insert(GPXDocumentImporter::CommentKey, comment);
    });
    return attributes;
}

QString HVTrackLogSessionExporter::syncIdentifierForTrackLogSession(const HVTrackLogSessionPtr &session)
{
    if (!session)
        return {};
    std::optional<platform::Date> date;
    readSession(session, [&] { date = session->date(); });
    // Without a date the stamp is empty and the identifier ends in "_". Sessions with equal stamps
    // share an identifier, and with the same folders also a path.
    const QString stamp = date ? LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(*date) : QString();
    return QStringLiteral("%1_%2").arg(MRKitAdditions::applicationName(), stamp);
}

QString HVTrackLogSessionExporter::pathFragmentForToponym(const QString &toponym)
{
    if (toponym.isEmpty())
        return {};
    QString result;
    for (QString part : toponym.split(QLatin1Char(','))) {
        // Slashes go before the name is checked, because removing them can create a forbidden one:
        // "./." becomes "..", which is then dropped.
        part = part.trimmed().remove(QLatin1Char('/'));
        if (!isUsableFolderName(part))
            continue;
        // Each later part goes in front: "Mitte, Berlin, , Germany" grows from "Mitte" to
        // "Berlin/Mitte", skips the empty part and ends as "Germany/Berlin/Mitte". The
        // two-argument arg fills both places at once, so a "%2" inside a place name stays literal.
        result = result.isEmpty() ? part : QStringLiteral("%1/%2").arg(part, result);
    }
    return result;
}
