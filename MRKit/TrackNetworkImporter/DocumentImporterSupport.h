#pragma once

#include "TNImportRoute.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Location/Location.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Steps every document importer takes the same way.
namespace DocumentImporterSupport {

// Reports each missing argument of a parse ("#ensure failed for data != nil", ...); the parse
// goes on all the same.
void ensureParseArguments(const QByteArray &data, const QString &identifierPrefix,
                          const std::optional<platform::Date> &creationDate);

// The route every route of a file is cloned from: creation and modification date the file's,
// title the name the coordinator passes (each only when given).
TNImportRoutePtr templateRoute(const QString &title, const std::optional<platform::Date> &creationDate);
// A copy of the template with its values (everything but a track).
TNImportRoutePtr cloneRoute(const TNImportRoute &route);

// Whether a latitude and a longitude read from a file make a position a course may hold: both
// given, within ±90 and ±180, and not (0, 0), which is what devices write without a fix. A
// value close to 0 in one component alone (on the equator or the prime meridian) is a position
// like any other, and kept as given.
bool isUsableCoordinate(std::optional<double> latitude, std::optional<double> longitude);

// An altitude as the importers keep it: the no-value number for 0 (or within 1e-5 of it) and
// for none.
double altitudeOrNoValue(std::optional<double> altitude);

// A flag as the own GPX dialect and the plain GPX attributes write it: present means YES, unless
// its text says no ("false", "no", "0"). An empty text, as older files have it, is YES.
QVariant flagOfText(const QString &text);

} // namespace DocumentImporterSupport
