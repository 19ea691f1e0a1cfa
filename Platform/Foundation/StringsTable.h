#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

// Parses strings tables, the platform's files of localised texts:
//
//     /* A comment */
//     "key" = "value";
//     plainKey = plainValue;   // plain keys and values are letters, digits and _ $ + / : . -
//     "same";                  // short for "same" = "same";
//
// Quoted texts know the escapes \" \\ \n \t \r and \U1234 or \u1234 (a UTF-16 unit). The
// input is UTF-8, or UTF-16 of either byte order after its byte-order mark. A key given twice
// keeps its last value.
class StringsTable
{
public:
    // The table, or an empty table with the error set; the error's description names the
    // line where the text went wrong. Keys given more than once go to duplicateKeys when asked.
    static QHash<QString, QString> parse(const QByteArray &data, Error *error = nullptr,
                                         QStringList *duplicateKeys = nullptr);
    // The table of a file; a file that cannot be read is an error too.
    static QHash<QString, QString> parseFile(const QString &path, Error *error = nullptr,
                                             QStringList *duplicateKeys = nullptr);
};

} // namespace platform
