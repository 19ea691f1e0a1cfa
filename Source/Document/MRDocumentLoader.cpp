// Applying a read file to the document: the archive check repairs the archived lists before they
// enter the model, the model check repairs the loaded network, then the map settings and the
// last selected route are restored. Damaged elements are removed together with everything that
// depends on them, and an alert in plain words tells the user; the details (the kind of damage as
// a bracketed key, the elements by their place in memory) go to the log only. Before a repaired network can be saved over the file, the file is copied into the
// "Archive" folder beside it.

#include "MRDocumentLoader.h"

#include "MyDocument.h"
#include "MRDocumentMessages.h"

#include "MRDocumentSelection.h"

#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MigrationUtilities.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>

namespace MyDocumentLoading {

// Entries that do not decode to a T are left out without notice and the others keep their order. A
// missing key arrives as an invalid variant, whose toList() is empty, so the caller then gets an
// empty list and needs no check of its own.
template<typename T>
QList<std::shared_ptr<T>> typedList(const QVariant &value)
{
    QList<std::shared_ptr<T>> list;
    const QVariantList items = value.toList();
    list.reserve(items.size());
    for (const QVariant &item : items) {
        if (auto object = std::dynamic_pointer_cast<T>(platform::objectFromVariant<platform::Object>(item)))
            list.append(std::move(object));
    }
    return list;
}

// The way back from typedList: the same objects in the same order, each wrapped as a variant.
template<typename T>
QVariantList variantList(const QList<std::shared_ptr<T>> &list)
{
    QVariantList items;
    items.reserve(list.size());
    for (const auto &object : list)
        items.append(platform::toVariant(object));
    return items;
}

// The address tells elements apart within one run, even unnamed ones or ones with equal names. It
// means nothing after the next start.
QString pointer(const void *object)
{
    return QString::asprintf("%p", object);
}

// "%@" of a text that may be missing.
QString described(const QString &text)
{
    // Tests isNull, not isEmpty: a name that is present but empty stays empty in the log, so the
    // two cases can be told apart there.
    return text.isNull() ? QStringLiteral("(null)") : text;
}

// The name of an element as an alert shows it: an unnamed one is called so in words.
QString shownName(const QString &name)
{
    // Tests isEmpty, so a null name and an empty one read the same in an alert.
    return name.isEmpty() ? platform::Bundle::main().localizedStringForKey(QStringLiteral("noName"), QStringLiteral("No Name"),
                                                                          QStringLiteral("MyDocument"))
                          : name;
}

// Keeps the first occurrence of each object; appends the line for every repetition. Answers
// whether there was one.
template<typename T>
bool removeRepetitions(QVariantMap &archive, const QString &key, const QString &line, QString &report)
{
    // Objects are compared by address, not by content: two equal but separate way points both
    // stay. For a list [A, B, A] the result is [A, B] with one report line for the second A.
    const auto it = archive.constFind(key);
    if (it == archive.constEnd())
        return false;
    const QVariantList items = it->toList();
    QVariantList kept;
    kept.reserve(items.size());
    QSet<const platform::Object *> seen;
    bool repeated = false;
    for (const QVariant &item : items) {
        const auto object = platform::objectFromVariant<platform::Object>(item);
        if (object && seen.contains(object.get())) {
            report += line.arg(object->description());
            repeated = true;
            continue;
        }
        // An entry that is no object cannot be a repetition, so it is kept here; the type checks
        // that follow in checkIntegrityOfArchive drop it and count it as a removal.
        if (object)
            seen.insert(object.get());
        kept.append(item);
    }
    // The list is written back only when something was dropped; otherwise the archive keeps its
    // own list untouched.
    if (repeated)
        archive.insert(key, kept);
    return repeated;
}

} // namespace MyDocumentLoading

using namespace MyDocumentLoading;

MRDocumentLoader::MRDocumentLoader(MyDocument &document) : _document(document) {}

// Shared by both checks, on the archive and on the model, so that they agree on which positions
// are unusable.
bool MRDocumentLoader::isInvalidWayPointPosition(const GeoPoint &position)
{
    // NaN has to be caught first: each comparison below is false for NaN, and the position would
    // pass as valid.
    if (std::isnan(position.lat) || std::isnan(position.lon))
        return true;
    // The tolerance takes up rounding in the stored numbers. Both coordinates must lie within 1e-5
    // of the zero constants; a match in the latitude alone does not reject a point here.
    if (std::abs(position.lat - HVGeoZeroLatitude) < 1e-5 && std::abs(position.lon - HVGeoZeroLongitude) < 1e-5)
        return true;
    return position.lat == 0 || position.lon == 0;
}

// Loads _archiveDict into the model, in an order that matters: archive check, way points,
// sections, map settings, routes, model check, selection or import. Each list refers to objects of
// the one before it. An exception ends the sequence where it happens, but the backup decision and
// the release of the archive still follow.
void MRDocumentLoader::updateDataRepresentation()
{
    // A counter rather than a flag, so nested opens do not end the state early. While it is above
    // zero, updateChangeCount has no effect.
    ++_document._duringDocumentOpenStack;
    if (_document.mapView())
        _document.mapView()->bindings().setUpdateOnObserve(false);
    // Undone however the method is left.
    struct OpenGuard
    {
        MyDocument *document;
        // Runs after the last statement of the method, so the map view's bindings stay switched
        // off through the alerts, the backup and the change of the file URL as well.
        ~OpenGuard()
        {
            --document->_duringDocumentOpenStack;
            if (document->_ibMapView)
                document->_ibMapView->bindings().setUpdateOnObserve(true);
        }
    } guard{&_document};

    _document.selection().setShowCompactRouteDescription(false);
    // Both results belong to one load and are reset here, because the method runs again on revert
    // and old removals would otherwise force another backup.
    _integrityReport.clear();
    _modelCheckRemovals = 0;
    bool repaired = false;
    bool failed = false;
    try {
        // A new document has no archive or an empty one. It skips the checks and the lists but
        // still passes through the map settings and restoreSelectionOrImport, which places the map
        // or starts an import.
        const bool filled = _document._archiveDict && !_document._archiveDict->isEmpty();
        if (filled) {
            repaired = checkIntegrityOfArchive();
            // On revert the network in place goes first, routes before the sections and
            // sections before the way points they use, as the model's removal rules need.
            _document.modelController()->setRoutes({});
            _document.modelController()->setSections({});
            _document.modelController()->setWayPoints(typedList<MRWayPoint>(_document._archiveDict->value(_document.WayPointsKey)));
            _document.modelController()->setSections(typedList<MRSection>(_document._archiveDict->value(_document.SectionsKey)));
            // Missing coordinates are no reason to stop: the user is told in a modal alert, the
            // counts go to the log, and loading goes on.
            if (!_document.modelController()->hasCoordinates()) {
                long trackPoints = 0;
                for (const auto &section : _document.modelController()->sections())
                    trackPoints += long(section->trackPointCount());
                HVTrace(QStringLiteral("# model has no coordinates"));
                HVTrace(QStringLiteral("# wayPoints: %1").arg(_document.modelController()->wayPoints().size()));
                HVTrace(QStringLiteral("# sections: %1").arg(_document.modelController()->sections().size()));
                HVTrace(QStringLiteral("# trackpoints: %1").arg(trackPoints));
                _document.messages().runModalAlert(_document.localizedStringForKey(QStringLiteral("uncalibratedDocument")),
                              _document.localizedStringForKey(QStringLiteral("uncalibratedDocumentDetail")),
                              HVApplicationLocalizer::localize(QStringLiteral("OK"), QString()));
            }
        }
        for (const auto &section : _document.modelController()->sections())
            section->updateTrackEdges();
        // This is a static setting of MRTrack, so it applies to tracks in general and not just to
        // those of this document.
        MRTrack::setUsesAltitudeNoiseFilter(platform::UserDefaults::standard().boolForKey(_document.SectionUseAltitudeFilterDefault));

        // With no archive an empty map is passed, which leaves the view's settings as they are.
        applyMapSettings(_document._archiveDict.value_or(QVariantMap()));

        if (filled) {
            // The two calls bracket the replacement of the whole list, so observers of
            // arrangedObjects are told of one change around it.
            _document.routesController()->willChangeValueForKey(QStringLiteral("arrangedObjects"));
            _document.modelController()->setRoutes(typedList<MRRoute>(_document._archiveDict->value(_document.RoutesKey)));
            _document.routesController()->didChangeValueForKey(QStringLiteral("arrangedObjects"));
            checkIntegrityOfModel();
        }
        // Needs the routes in the model, since a selection stored by name is looked up there, and
        // needs the archive, which is released further down.
        restoreSelectionOrImport(_document._archiveDict);
    } catch (...) {
        // Whatever had entered the model by then stays there, possibly without routes or
        // selection. The flag makes sure the file is copied before such a partial network can be
        // saved over it.
        failed = true;
        _document.messages().showAlertWithException(std::current_exception());
    }

    // A network that was repaired, or that could not be loaded whole, must not replace the
    // file unasked: the file as it was goes into "Archive" first.
    if (repaired || failed || _modelCheckRemovals > 0)
        backUpBeforeRepair();

    // Stands outside the try block, so the archive is let go after a failed load too.
    _document._archiveDict.reset();
    // The URL may have been cleared on the way, by an import or by a failed backup. An empty URL
    // is not a local file, so such a document is not remembered as the last one opened.
    if (_document.fileURL().isLocalFile()) {
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        defaults.setString(_document.fileURL().toLocalFile(), _document.PathToLastOpenedDocumentDefault);
        defaults.synchronize();
    }
}

// Ends in one of three ways: no copy is needed, a copy was made, or the document loses its file
// URL. In each of them saving cannot destroy the sole copy of the unrepaired network.
void MRDocumentLoader::backUpBeforeRepair()
{
    // An untitled document, or one whose file is gone, has nothing on disk that a save could
    // overwrite.
    if (!_document.fileURL().isLocalFile() || !QFileInfo(_document.fileURL().toLocalFile()).isFile())
        return;
    // Takes the name of the folder that holds the file: for /maps/Archive/a it is "Archive", and
    // no copy is made, so opening an archived file does not pile up copies of copies. Just the
    // name is compared, not the full path.
    const QString folder = QFileInfo(QFileInfo(_document.fileURL().toLocalFile()).absolutePath()).fileName();
    if (folder == MigrationUtilities::ArchiveFolderName)
        return;
    if (MigrationUtilities::backupFileAtURL(_document.fileURL(), _document.archiveVersion()))
        return;
    // Without a copy the repaired network may not overwrite the only one there is: the
    // document forgets its file, so saving asks for a new place.
    HVTrace(QStringLiteral("# no archive copy of the repaired document, it becomes untitled: %1")
                .arg(_document.fileURL().toLocalFile()));
    // Clearing the URL before updateDataRepresentation reads it again also keeps this path from
    // being stored as the last opened document.
    _document.setFileURL(QUrl());
}

// Accepts two layouts. A non-empty dictionary under the map view's identifier holds all settings
// and wins; otherwise the settings are read one by one from keys at the top level of the archive.
void MRDocumentLoader::applyMapSettings(const QVariantMap &archive)
{
    if (!_document.mapView())
        return;
    const QVariant settings = archive.value(_document.mapView()->identifier());
    if (settings.typeId() == QMetaType::QVariantMap && !settings.toMap().isEmpty()) {
        _document.mapView()->settings().updateFromSettingsDictionary(settings.toMap());
        return;
    }
    // Without this return a new document would get the fallback values below, such as brightness
    // 0.5, in place of the settings its view already has.
    if (!_document._archiveDict || archive.isEmpty())
        return;
    // A key can be absent or hold an explicit null; both give the fallback. An archive without a
    // brightness entry yields 0.5, while a stored 0 stays 0.
    const auto value = [&archive](const QString &key, const QVariant &fallback) {
        const QVariant stored = archive.value(key);
        return stored.isValid() && !platform::isNull(stored) ? stored : fallback;
    };
    _document.mapView()->settings().setMapsSnapToGrid(value(_document.MapsSnapToGridKey, false).toBool());
    _document.mapView()->settings().setMapsBrightness(value(_document.MapsBrightnessKey, 0.5).toDouble());
    _document.mapView()->setBackgroundHilite(value(_document.BackgroundHiliteKey, 1.0).toDouble());
    _document.mapView()->settings().setSectionLabelDisplayType(
        static_cast<unsigned long>(value(_document.SectionLabelDisplayTypeKey, 0).toLongLong()));
}

// Import data takes precedence: when there is any, the stored selection is not read at all.
// Otherwise a filled archive restores the selected route, and an empty one resets the map's
// location.
void MRDocumentLoader::restoreSelectionOrImport(const std::optional<QVariantMap> &archive)
{
    if (_document.importDocumentData().isNull()) {
        if (archive && !archive->isEmpty()) {
            const QVariant identifier = archive->value(_document.LastSelectedRouteIdentifierKey);
            // A value that is not a string becomes a null string, which is what sends the next
            // step to the route's name. An empty string is not null and is kept as it is.
            _document.model().setLastSelectedRouteIdentifier(
                identifier.typeId() == QMetaType::QString ? identifier.toString() : QString());
            if (_document.model().lastSelectedRouteIdentifier().isNull()) {
                const QVariant name = archive->value(_document.LastSelectedRouteNameKey);
                if (name.typeId() == QMetaType::QString) {
                    if (const auto route = _document.modelController()->routeWithName(name.toString()))
                        _document.model().setLastSelectedRouteIdentifier(route->identifier());
                }
            }
        } else {
            // Queued instead of called, so the reset does not run in the middle of this load.
            _document.queueOnMainTaskQueue(QStringLiteral("resetMapDisplayLocation"),
                                 [](MyDocument &document) { document.map().resetMapDisplayLocation(); });
        }
        return;
    }
    // The import is queued as well, while the URL is cleared right away. The caller tests the URL
    // after this method, so an imported document is neither backed up nor remembered as last
    // opened.
    _document.queueOnMainTaskQueue(QStringLiteral("performHandleImportData"),
                         [](MyDocument &document) { document.performHandleImportData(); });
    // The imported file is not the document's file: the window shows an untitled document.
    _document.setFileURL(QUrl());
}

// Works on the archived lists in place, in order of dependency: way points first, then sections
// against the surviving way points, then routes against both. Whether an element survived is
// decided by address, so a section must refer to the very object in the way point list, not to an
// equal one. Answers true only if entries were dropped in steps 3, 5 or 6.
bool MRDocumentLoader::checkIntegrityOfArchive()
{
    if (!_document._archiveDict)
        return false;
    QVariantMap &archive = *_document._archiveDict;
    QString &report = _integrityReport;
    bool removed = false;

    // 1. Loops without a track inside routes.
    for (const auto &route : typedList<MRRoute>(archive.value(_document.RoutesKey))) {
        const MRRoute::Sections sections = route->sections();
        MRRoute::Sections kept;
        for (const auto &section : sections) {
            // Drops null entries and loops with no more than one track point. A section between
            // two different way points stays here even when its track is too short; step 5 deals
            // with it.
            if (section && (!section->buildsLoop() || section->trackPointCount() > 1))
                kept.append(section);
        }
        // A route that would lose all its sections is left unchanged. It falls in step 6, because
        // such sections never reach validSections. With five sections, one of them a loop of a
        // single point, the route keeps four.
        if (!kept.isEmpty() && kept.size() < sections.size()) {
            report += QStringLiteral("Repaired route containing empty track: %1\n").arg(described(route->name()));
            route->performChangeCourse([&route, &kept]() { route->setSections(kept); });
        }
        if (!route->validateForConsistency())
            report += QStringLiteral("Removed route containing invalid track: %1\n").arg(described(route->name()));
    }

    // 2. Way points listed twice.
    removeRepetitions<MRWayPoint>(archive, _document.WayPointsKey, QStringLiteral("duplicate waypoint in archive: %1\n"), report);

    // 3. Way points without a usable position, and entries that are not way points.
    QSet<const MRWayPoint *> validWayPoints;
    // If the key is missing the set stays empty, and with it the sections and routes checked below
    // are all removed, since none of their way points can be found.
    if (archive.contains(_document.WayPointsKey)) {
        const QVariantList items = archive.value(_document.WayPointsKey).toList();
        QVariantList kept;
        bool changed = false;
        for (const QVariant &item : items) {
            const auto wayPoint =
                std::dynamic_pointer_cast<MRWayPoint>(platform::objectFromVariant<platform::Object>(item));
            if (!wayPoint) {
                changed = true;
                continue;
            }
            if (isInvalidWayPointPosition(wayPoint->geoPosition()) || !wayPoint->hasCoordinates()) {
                report += QStringLiteral("invalid uncalibrated waypoint: %1\n").arg(pointer(wayPoint.get()));
                changed = true;
                continue;
            }
            // Filled with survivors only; steps 5 and 6 use this set to find references to way
            // points that are gone.
            validWayPoints.insert(wayPoint.get());
            kept.append(item);
        }
        if (changed) {
            archive.insert(_document.WayPointsKey, kept);
            removed = true;
        }
    }

    // 4. Sections listed twice.
    removeRepetitions<MRSection>(archive, _document.SectionsKey, QStringLiteral("duplicate section in archive: %1\n"), report);

    // 5. Sections without a track or with a missing end.
    QSet<const MRSection *> validSections;
    if (archive.contains(_document.SectionsKey)) {
        const QVariantList items = archive.value(_document.SectionsKey).toList();
        QVariantList kept;
        bool changed = false;
        for (const QVariant &item : items) {
            const auto section =
                std::dynamic_pointer_cast<MRSection>(platform::objectFromVariant<platform::Object>(item));
            if (!section) {
                changed = true;
                continue;
            }
            const QString address = pointer(section.get());
            // A missing calibration is noted but does not remove the section; a short track or a
            // missing end does.
            if (!section->calibratedForWGS84())
                report += QStringLiteral("invalid uncalibrated section <%1>\n").arg(address);
            if (section->trackPointCount() < 2) {
                report += QStringLiteral("invalid trackPointCount %1 for section <%2>\n")
                              .arg(section->trackPointCount())
                              .arg(address);
                changed = true;
                continue;
            }
            const auto &start = section->startWayPoint();
            const auto &end = section->endWayPoint();
            if (!validWayPoints.contains(start.get()) || !validWayPoints.contains(end.get())) {
                // One way point is named per section: the start if it is missing, else the end.
                // When both are missing the line shows just the start.
                const void *missing = validWayPoints.contains(start.get()) ? end.get() : start.get();
                report += QStringLiteral("removed section <%1> with missing waypoint <%2>\n").arg(address, pointer(missing));
                changed = true;
                continue;
            }
            section->compressForDuplicates();
            for (const auto &point : section->trackPoints()) {
                if (!point)
                    continue;
                // An unknown altitude is repaired in place and the section stays. This does not
                // count as a removal, so on its own it causes no alert and no backup.
                if (std::isnan(point->geoPosition().alt)) {
                    report += QStringLiteral("invalid altitude for trackpoint for section <%1>\n").arg(address);
                    point->setAltitude(0);
                }
                if (!point->hasCoordinates())
                    report += QStringLiteral("invalid uncalibrated trackpoint for section <%1>\n").arg(address);
            }
            validSections.insert(section.get());
            kept.append(item);
        }
        if (changed) {
            archive.insert(_document.SectionsKey, kept);
            removed = true;
        }
    }

    // 6. Routes whose ends or sections did not survive.
    if (archive.contains(_document.RoutesKey)) {
        const QVariantList items = archive.value(_document.RoutesKey).toList();
        QVariantList kept;
        bool changed = false;
        for (const QVariant &item : items) {
            const auto route = std::dynamic_pointer_cast<MRRoute>(platform::objectFromVariant<platform::Object>(item));
            if (!route) {
                changed = true;
                continue;
            }
            const QString address = pointer(route.get());
            const QString name = described(route->name());
            bool invalid = false;
            // The tests are chained, so a route gets one line for its first missing end, and its
            // sections are looked at only when both ends exist. There the loop does not stop at
            // the first hit: three missing sections give three lines.
            if (!validWayPoints.contains(route->startWayPoint().get())) {
                report += QStringLiteral("removed route <%1> %2 for missing way-point <%3>\n")
                              .arg(address, name, pointer(route->startWayPoint().get()));
                invalid = true;
            } else if (const auto last = route->lastWayPoint(); !validWayPoints.contains(last.get())) {
                report += QStringLiteral("removed route <%1> %2 for missing way-point <%3>\n")
                              .arg(address, name, pointer(last.get()));
                invalid = true;
            } else {
                for (const auto &section : route->sections()) {
                    if (!validSections.contains(section.get())) {
                        report += QStringLiteral("removed route <%1> %2 for missing section <%3>\n")
                                      .arg(address, name, pointer(section.get()));
                        invalid = true;
                    }
                }
            }
            if (invalid) {
                changed = true;
                continue;
            }
            kept.append(item);
        }
        if (changed) {
            archive.insert(_document.RoutesKey, kept);
            removed = true;
        }
    }

    // 7. Removals are the user's to accept: the document counts as changed and says why.
    if (!removed)
        return false;
    // Uses baseUpdateChangeCount because updateChangeCount is ignored while the document is being
    // opened; with that call the removals would not mark the document as changed.
    _document.baseUpdateChangeCount(_document.ChangeDone);
    HVTrace(QStringLiteral("# [errIntegrityAny] elements removed while loading:\n%1").arg(report));
    _document.messages().showAlertWithErrorMessage(QStringLiteral("The Integrity of your document was broken. Some elements had to be "
                                             "removed. Please check what's missing."));
    return true;
}

// Checks the loaded network. Steps 1, 2 and 4 merely collect what is damaged, and step 5 removes
// it together with its dependents, so the model's lists do not shrink while they are walked. Step
// 3 is the exception and changes the model at once. An exception from that step leaves the method
// and ends the load.
void MRDocumentLoader::checkIntegrityOfModel()
{
    const auto &model = _document.modelController();
    QList<std::shared_ptr<MRWayPoint>> invalidWayPoints;
    QList<std::shared_ptr<MRSection>> removedSections;
    QList<std::shared_ptr<MRSection>> emptyLoopSections;
    QList<std::shared_ptr<MRSection>> zeroLengthSections;
    QList<std::shared_ptr<MRRoute>> invalidRoutes;

    // 1. Way points.
    for (const auto &wayPoint : model->wayPoints()) {
        // The alert comes before the way point is appended, so it appears once, naming the first
        // invalid one, however many follow. The log names them all.
        if (isInvalidWayPointPosition(wayPoint->geoPosition())) {
            if (invalidWayPoints.isEmpty())
                _document.messages().showAlertWithErrorMessage(QStringLiteral("Invalid wayPoints:\nSorry, some way-points, including %1, "
                                                         "where invalid and had to be removed, please check what's "
                                                         "missing.")
                                              .arg(shownName(wayPoint->name())));
            invalidWayPoints.append(wayPoint);
            HVTrace(QStringLiteral("# [errIntegrityWayPoint] Deleting way-point %1").arg(described(wayPoint->name())));
        }
        if (std::isnan(wayPoint->geoPosition().alt))
            wayPoint->setAltitude(0);
    }

    // 2. Sections.
    std::optional<double> firstScale;
    // Takes the first scale that is not 0 as the reference for the comparison below, which matters
    // only for a model without coordinates.
    for (const auto &section : model->sections()) {
        if (!firstScale && section->scale() != 0)
            firstScale = section->scale();
    }
    for (const auto &section : model->sections()) {
        bool remove = false;
        // These loops stay in the model but are taken out of the routes in step 4.
        if (section->buildsLoop() && section->distance() == 0)
            emptyLoopSections.append(section);
        // A corrupt section is dropped, but its start way point is not removed for that reason; it
        // is renamed to "XXXX".
        if (!model->validModelSection(section)) {
            HVTrace(QStringLiteral("# Corrupt section: %1").arg(section->description()));
            if (section->startWayPoint())
                section->startWayPoint()->setName(QStringLiteral("XXXX"));
            remove = true;
        } else {
            // The way point's position is the one that counts: a track that does not meet it is
            // adjusted to it. If that throws, just this section is given up and the loop goes on
            // with the next.
            try {
                for (const auto &wayPoint : {section->startWayPoint(), section->endWayPoint()}) {
                    if (!section->validateTrackForWayPoint(wayPoint)) {
                        HVTrace(QStringLiteral("# Section out of sync with waypoint, correcting position: %1")
                                    .arg(section->description()));
                        section->updateTrackForWayPoint(wayPoint);
                    }
                }
            } catch (...) {
                _document.messages().showAlertWithException(std::current_exception());
                remove = true;
            }
            if (!remove) {
                if (firstScale && section->scale() != *firstScale && !model->hasCoordinates())
                    hvdebug::fail(HV_CHECK_SITE(true), "sections in map with different scale factors");
                // Only sections with two different ends are collected here, as candidates for
                // merging; loops of zero length were taken above.
                if (!section->buildsLoop() && section->distance() == 0)
                    zeroLengthSections.append(section);
            }
        }
        if (remove) {
            HVTrace(QStringLiteral("# Removing section from dataRepresentation: %1").arg(section->description()));
            removedSections.append(section);
            // Ignored while the document is being opened: the model check leaves the count alone.
            _document.updateChangeCount(_document.ChangeDone);
        }
    }

    // 3. Sections of zero length between two way points at the same place are merged away.
    if (!zeroLengthSections.isEmpty()) {
        const auto merge = std::make_shared<MRModelMergeController>(model);
        for (const auto &section : zeroLengthSections) {
            if (!(section->distance() < 50))
                hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for section.distance < 50");
            const auto start = section->startWayPoint();
            const auto end = section->endWayPoint();
            // A distance of 0 is not enough to merge. If the ends are not at the same place, or
            // one is missing, the section stays as it is.
            if (!start || !end || !start->isEqualToTrackPoint(end.get()))
                continue;
            // Taken before the merge touches anything, so that it shows the section as it was. It
            // is saved only if the merge fails.
            const auto snapshot = model->modelSnapShotForSection(section);
            snapshot->setUserInfo(QVariantMap{{QStringLiteral("target"), QStringLiteral("MyDocument")},
                                              {QStringLiteral("action"), QStringLiteral("checkIntegrityOfModel")},
                                              {QStringLiteral("object"), section->serializedObjectID()}},
                                  QStringLiteral("mutation"));
            try {
                // Merging takes two moves. For a section from A to B, exchanging the way points
                // leaves both ends on the same one, which makes the section a loop; collapsing
                // that loop then takes it out of the model. The exchange may replace the section
                // object, so the current one is asked for through mappedSection before each
                // further step.
                merge->exchangeWayPoint(start, end);
                const auto mapped = merge->mappedSection(section);
                if (!mapped || !mapped->buildsLoop()) {
                    HVTrace(QStringLiteral("section: %1").arg(section->description()));
                    HVTrace(QStringLiteral("mappedSection: %1").arg(mapped ? mapped->description() : QStringLiteral("(null)")));
                    hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [mappedSection buildsLoop]");
                }
                merge->collapseSection(mapped);
                const auto after = merge->mappedSection(mapped);
                if (after && model->containsSection(after.get()))
                    hvdebug::fail(HV_CHECK_SITE(true),
                                  "#ensure failed for [ibModelController containsSection:mappedSection] == 0");
            } catch (...) {
                snapshot->save();
                HVTrace(QStringLiteral("%1").arg(QString::fromUtf8(
                    QVariant(snapshot->savedSerializedState()).toString().toUtf8())));
                // Thrown on to updateDataRepresentation, which shows the alert and has the file
                // backed up. Steps 4 to 6 are then skipped.
                throw;
            }
        }
    }

    // 4. Routes.
    const QSet<const MRSection *> removedSet = [&removedSections]() {
        QSet<const MRSection *> set;
        for (const auto &section : removedSections)
            set.insert(section.get());
        return set;
    }();
    for (const auto &route : model->routes()) {
        bool invalid = false;
        try {
            if (!route->startWayPoint() || route->sections().isEmpty()) {
                invalid = true;
            } else {
                // Empty loops go before the walk below, so that they play no part in the check of
                // the course.
                for (const auto &loop : emptyLoopSections) {
                    if (route->sections().contains(loop))
                        route->removeSection(loop.get());
                }
                // Walks the course: each section must contain the way point where the previous one
                // ended, and its other end becomes the next pivot. Starting at A with the sections
                // A–B, C–B and C–D, the pivot goes A, B, C, D; the direction of a section does not
                // matter.
                std::shared_ptr<MRWayPoint> pivot = route->startWayPoint();
                const MRRoute::Sections sections = route->sections();
                for (const auto &section : sections) {
                    if (removedSet.contains(section.get())) {
                        HVTrace(QStringLiteral("invalid removed section in route: %1").arg(route->description()));
                        invalid = true;
                        break;
                    }
                    if (!model->validModelSection(section)) {
                        HVTrace(QStringLiteral("invalid section in route"));
                        invalid = true;
                        break;
                    }
                    if (!section->containsWayPoint(pivot.get())) {
                        HVTrace(QStringLiteral("pivotWayPoint not in current Section"));
                        // The section may end at a separate way point object in practically the
                        // same place. If that end is less than 0.01 away, it is replaced by the
                        // pivot itself, which joins the course again. The walk stops here in
                        // either case, and a mended route is left to validateForConsistency.
                        const auto near = section->wayPointNearGeoPoint(pivot->geoPosition());
                        if (near && near->distanceTo(pivot.get()) < 0.01) {
                            if (near == section->startWayPoint())
                                section->setStartWayPoint(pivot);
                            else if (near == section->endWayPoint())
                                section->setEndWayPoint(pivot);
                        }
                        if (!section->containsWayPoint(pivot.get()))
                            invalid = true;
                        break;
                    }
                    const auto next = section->opositeWayPoint(pivot);
                    if (next && !section->containsWayPoint(next.get())) {
                        HVTrace(QStringLiteral("nextPivotWayPoint not in current Section"));
                        invalid = true;
                        break;
                    }
                    pivot = next;
                }
                if (!invalid)
                    MRRouteExpect(route->validateForConsistency(), "[iteratorRoute validateForConsistency]");
            }
            if (!invalid) {
                // For this one identifier a date less than 10,000,000 seconds (about 116 days)
                // after the reference date, or before it, is discarded. The route gets a new
                // identifier, and the missing date is filled with the current time just below.
                if (route->identifier() == QStringLiteral("2001-01-01 01:36:02 +0100")) {
                    const auto date = route->primitiveDate();
                    if (date && date->timeIntervalSinceReferenceDate() < 10000000)
                        route->setDate(std::nullopt);
                    route->setDefaultIdentifier();
                }
                if (!route->primitiveDate())
                    route->setDate(platform::Date::now());
                if (route->name().isEmpty())
                    _document.exchange().setDefaultNamesForRoutes({route});
            }
        } catch (...) {
            // An exception from any step above, including the repairs of date and name, makes the
            // route invalid rather than ending the load.
            HVTrace(QStringLiteral("# invalid route"));
            invalid = true;
        }
        if (invalid) {
            // Unlike way points, each route found invalid here has its own alert. Routes added in
            // step 5 because of a removed way point or section get none.
            _document.messages().showAlertWithErrorMessage(QStringLiteral("Invalid route: %1.\nSorry, the route and any corrupt tracks had "
                                                     "to be removed. Please check what's missing.")
                                          .arg(shownName(route->name())));
            HVTrace(QStringLiteral("# [errIntegrityRoute] Deleting Route %1").arg(described(route->name())));
            invalidRoutes.append(route);
        }
    }

    // 5. What depends on a removed element goes with it.
    for (const auto &wayPoint : invalidWayPoints) {
        // Adds the sections that touch an invalid way point. This must come before the next loop,
        // which looks up the routes of everything in removedSections, including what is added
        // here.
        for (const auto &section : model->sectionsContainingWayPoint(wayPoint.get())) {
            if (!removedSections.contains(section))
                removedSections.append(section);
        }
        for (const auto &route : model->routesWithStartWayPoint(wayPoint.get())) {
            if (!invalidRoutes.contains(route))
                invalidRoutes.append(route);
        }
    }
    for (const auto &section : removedSections) {
        for (const auto &route : model->routesContainingSection(section.get())) {
            if (!invalidRoutes.contains(route))
                invalidRoutes.append(route);
        }
    }
    // A count above zero makes updateDataRepresentation back up the file. Merged sections and
    // elements corrected in place are not included.
    _modelCheckRemovals += invalidRoutes.size() + removedSections.size() + invalidWayPoints.size();
    // Routes go first, then sections, then way points, so that nothing still in the model refers
    // to an element being removed.
    if (!invalidRoutes.isEmpty())
        model->removeRoutes(invalidRoutes);
    if (!removedSections.isEmpty())
        model->removeSections(removedSections);
    if (!invalidWayPoints.isEmpty())
        model->removeWayPoints(invalidWayPoints);

    // 6. Route identifiers are unique, and a workout belongs to one route.
    QHash<QString, QString> names;
    QHash<const MRWorkout *, int> workoutUses;
    const auto routes = model->routes();
    for (const auto &route : routes) {
        // The first route keeps a shared identifier and later ones get a new one. The name is
        // entered after the repair, so it is the new identifier that counts as taken.
        if (names.contains(route->identifier())) {
            HVTrace(QStringLiteral("# Repairing route identifer for for route: %1 (%2)")
                        .arg(described(route->name()), route->identifier()));
            route->setDefaultIdentifier();
        }
        if (!route->name().isEmpty())
            names.insert(route->identifier(), route->name());
        if (route->workout())
            ++workoutUses[route->workout().get()];
    }
    // Needs a second pass, because the counts are complete only after the first. A workout used by
    // two routes is taken from both, since nothing tells which of them it belongs to.
    for (const auto &route : routes) {
        if (route->workout() && workoutUses.value(route->workout().get()) > 1) {
            HVTrace(QStringLiteral("# Removing workout %1 for route %2")
                        .arg(pointer(route->workout().get()), described(route->name())));
            route->setWorkout(nullptr);
        }
    }
}

// Clears the selections and the undo history but leaves the model's lists in place. Earlier
// changes cannot be undone afterwards. Controllers or an undo manager that do not exist are passed
// over.
void MRDocumentLoader::releaseDataRepresentation()
{
    HVTrace(QStringLiteral("releaseDataRepresentation"));
    for (const auto &controller : {_document.wayPointsController(), _document.sectionsController(), _document.routesController()}) {
        if (controller)
            controller->setSelectionIndexes({});
    }
    if (_document.hvUndoManager())
        _document.hvUndoManager()->removeAllActions();
}
