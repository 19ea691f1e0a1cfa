/*
 * Joins the pieces from enumerateLines() in _currentLine, which begins with lineStart(), and sends
 * the line off when a piece closes it.
 */
#include "TBNSLogLogger.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"

void TBNSLogLogger::logText(const QString &text)
{
    enumerateLines(text, [this](const QString &piece, bool open) { writePiece(piece, open); });
}

void TBNSLogLogger::writePiece(const QString &piece, bool open)
{
    if (_currentLine.isEmpty())
        _currentLine = lineStart();
    _currentLine += piece;
    if (!open) {
        platform::systemLog(_currentLine);
        _currentLine.clear();
    }
}

void TBNSLogLogger::pop()
{
    TBLogger::pop();
    if (!popClosesBracket())
        return;
    // Text still open becomes an entry of its own, so that the bracket starts a new line.
    if (!_currentLine.isEmpty()) {
        platform::systemLog(_currentLine);
        _currentLine.clear();
    }
    logText(QStringLiteral("}\n"));
}
