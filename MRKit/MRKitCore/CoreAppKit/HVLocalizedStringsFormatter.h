#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/NumberFormatter.h"

#include <QStringList>

#include <memory>

class HVMapping;
class HVStringLocalizerDelegate;

// Shows a few fixed key strings as their localised texts and reads a localised text back as its
// key, so that a control bound to a property holding one of those keys displays and accepts the
// translated words. Every key is localised once, when the formatter is made, and kept in a
// two-way mapping; texts that no key produced are refused.
//
// Made and used on the main thread like the controls it serves.
class HVLocalizedStringsFormatter : public platform::NumberFormatter, public HVDisposing
{
public:
    // Reports a missing list or delegate and answers nil for them.
    static std::shared_ptr<HVLocalizedStringsFormatter>
    formatterWithStrings(const QVariantList &strings, std::shared_ptr<HVStringLocalizerDelegate> localizationDelegate);
    static std::shared_ptr<HVLocalizedStringsFormatter>
    formatterWithStrings(const QStringList &strings, std::shared_ptr<HVStringLocalizerDelegate> localizationDelegate);

    // Keys that are not texts are reported and left out.
    HVLocalizedStringsFormatter(const QVariantList &strings,
                                std::shared_ptr<HVStringLocalizerDelegate> localizationDelegate);
    ~HVLocalizedStringsFormatter() override;

    // The localised text of a key; the empty string for nil and for anything that is not a key.
    QString stringForObjectValue(const QVariant &value) override;
    // The key whose localised text this is. A text no key produced answers false, a nil value and
    // "missing value for key".
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    const std::shared_ptr<HVStringLocalizerDelegate> &localizationDelegate() const { return _localizationDelegate; }

    void flush() override {}
    // Drops the delegate and empties the mapping.
    void dispose() override;

private:
    std::shared_ptr<HVStringLocalizerDelegate> _localizationDelegate;
    // Left the keys, right their localised texts.
    std::shared_ptr<HVMapping> _stringsToLocalizationMapping;
};
