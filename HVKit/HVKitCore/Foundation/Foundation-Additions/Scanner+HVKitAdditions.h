#pragma once

#include "Platform/Foundation/Scanner.h"

#include <QString>

// Scanning past markers and taking the text between or through two delimiters. Each operation
// moves the scanner only as its description says; a failed step may leave it moved over what the
// steps before took.
namespace HVKitAdditions {

// Moves past the next occurrence of the string and the line breaks that directly follow it;
// `into` receives the text passed over, the string included. The string must not be empty and
// `into` must be given (both are reported otherwise, and the scan answers false).
bool scanBeyondString(platform::Scanner &scanner, const QString &string, QString *into);
// The same without the text; answers false when the scanner already stands at the string.
bool scanBeyondString(platform::Scanner &scanner, const QString &string);
// Moves past the start and takes the non-empty text up to the end (not consumed).
bool scanContentsBetweenString(platform::Scanner &scanner, const QString &start, const QString &end,
                               QString *into = nullptr);
// Takes the text from the start through the end, both included.
bool scanContentsFromString(platform::Scanner &scanner, const QString &start, const QString &end,
                            QString *into = nullptr);
// After the next marker: the text between start and end, or a null string.
QString scanAfterStringContentsBetweenString(platform::Scanner &scanner, const QString &marker,
                                             const QString &start, const QString &end);
// After the next marker: the text from start through end, or a null string.
QString scanAfterStringContentsFromString(platform::Scanner &scanner, const QString &marker, const QString &start,
                                          const QString &end);
// Whether the scanner stands at the end of its text, or at white space or a line break; the
// location does not move.
bool isAtEndOfLine(const platform::Scanner &scanner);

} // namespace HVKitAdditions
