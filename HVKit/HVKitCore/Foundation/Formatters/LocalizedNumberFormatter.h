#pragma once

#include "Platform/Foundation/NumberFormatter.h"

// Numbers for people: the user's locale, at most two fraction digits, and on request values
// above a million or a billion abbreviated with a localized word. The base of the kit's length,
// distance and speed formatters, which add their unit label (withLiteral) and decide whether a
// zero shows (formatsZero).
//
// A formatter changes its own state while it works, so one formatter serves one thread at a time.
class LocalizedNumberFormatter : public platform::NumberFormatter
{
public:
    LocalizedNumberFormatter();

    // Sets the defaults; subclasses set theirs after calling the inherited one. Every
    // constructor ends in it, so a formatter made in any way starts alike.
    virtual void initValues();
    // The decimal separator: the locale's when localizesFormat, else ".".
    virtual void updateFromLocale();

    void setLocale(const QLocale &locale) override;

    bool isLocalizingFormat() const { return _localized; }
    void setLocalizesFormat(bool localizes) override;
    bool withLiteral() const { return _withLiteral; }
    void setWithLiteral(bool withLiteral) { _withLiteral = withLiteral; }
    bool formatsZero() const { return _formatsZero; }
    void setFormatsZero(bool formatsZero) { _formatsZero = formatsZero; }
    bool useLargeNumberAbbreviations() const { return _useLargeNumberAbbreviations; }
    void setUseLargeNumberAbbreviations(bool use) { _useLargeNumberAbbreviations = use; }

    QString stringForObjectValue(const QVariant &value) override;
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

protected:
    bool _localized = true;
    bool _withLiteral = true;
    bool _formatsZero = false;
    bool _useLargeNumberAbbreviations = false;
};
