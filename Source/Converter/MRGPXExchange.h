#pragma once

#include "MRImportResult.h"

#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class MRRoute;
class MRWayPoint;
class MRWorkoutLap;

// The one converter between the route model and workouts on one side and the exchange formats
// on the other. It keeps no state: any instance behaves like any other, and the readers run on
// whatever thread calls them (the history importers read in background operations).
//
// Readers answer an import result, or nothing when the input cannot be read or holds nothing
// they take. The data readers also say why through an optional error: the parser's line and
// message for input that is not well-formed XML, nothing else.
class MRGPXExchange
{
public:
    static inline const QString MRImportErrorDomain = QStringLiteral("MRImportErrorDomain");
    // The code of every import error of the other programs' store readers.
    static constexpr qint64 ImportErrorCode = -1100;

    static MRGPXExchange &sharedInstance();

    // An error of the import domain with the reason as its description and the context as its
    // failure reason, each left out when null.
    platform::Error makeErrorWithCode(qint64 code, const QString &reason, const QString &context) const;
    // Stores that error for the caller and answers nothing; a caller without an error
    // out-parameter is a programming error.
    std::nullopt_t returnNilWithError(platform::Error *error, qint64 code, const QString &reason,
                                      const QString &context) const;

    // ---- GPX reading ----
    std::optional<MRImportResult> unarchiveElementsFromGPXWithData(const QByteArray &data,
                                                                   platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithString(const QString &text,
                                                                     platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithFile(const QString &path,
                                                                   platform::Error *error = nullptr) const;
    std::optional<MRImportResult> unarchiveElementsFromGPXWithXMLDocument(const platform::XMLDocument &document) const;
    // The last route of the file, or nullptr.
    std::shared_ptr<MRRoute> unarchiveRouteFromGPXWithFile(const QString &path) const;
    QList<std::shared_ptr<MRWayPoint>> unarchiveWayPointsFromGPXDocument(const platform::XMLDocument &document) const;
    QList<std::shared_ptr<MRWorkoutLap>> unarchiveWorkoutLapsFromGPXDocument(const platform::XMLDocument &document) const;
};
