#pragma once

#include "TBLogger.h"

// Writes pieces to standard error with stdio, one fprintf per piece, so that pieces of several
// threads may interleave between pieces but not within one.
class TBPrintfLogger : public TBLogger
{
public:
    TBPrintfLogger() = default;

    void logText(const QString &text) override;
    void pop() override;

private:
    // A null piece with open false is an empty line.
    void writePiece(const QString &piece, bool open);

    bool _startOfLine = true;
};
