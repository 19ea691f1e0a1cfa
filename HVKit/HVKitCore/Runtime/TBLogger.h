#pragma once

#include <QString>

#include <cstdint>

// The line logger of one thread: indentation levels of three blanks, and optional brackets
// around each level. Pieces of text reach it through logText(); the subclasses decide where
// complete lines go.
class TBLogger
{
public:
    virtual ~TBLogger() = default;

    // Writes the pieces of the text (see enumerateLines in HVTraceLog.h).
    virtual void logText(const QString &text) = 0;
    // One level deeper; with brackets on also an opening bracket, written before the next line.
    virtual void push();
    // One level up (never below 0).
    virtual void pop();
    // Three blanks per level.
    QString insetString() const;

    bool addBracketsAroundInsets() const { return _addBracketsAroundInsets; }
    void setAddBracketsAroundInsets(bool brackets) { _addBracketsAroundInsets = brackets; }

    unsigned inset() const { return _inset; }
    std::int32_t pendingOpeningBrackets() const { return _pendingOpeningBrackets; }

protected:
    // The start of a new line: indentation for the levels that have no pending bracket, then
    // "{  " for each pending bracket, which takes the place of its level's indentation.
    QString lineStart();
    // After the base pop: a bracket pair that never got a line vanishes; otherwise, with
    // brackets on, answers true so that the subclass closes the bracket on a line of its own.
    bool popClosesBracket();

    unsigned _inset = 0;
    bool _addBracketsAroundInsets = false;
    std::int32_t _pendingOpeningBrackets = 0;
};
