#pragma once

#include "HVDisposing.h"
#include "HVRange.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QHash>

#include <memory>

class HVMapping;
class HVStringLocalizerDelegate;

// Shows values (the members of an enumeration, say) as localised texts through a mapping from
// values to text keys, and reads such texts back: texts it wrote before, and the raw keys.
class HVValueMappingFormatter : public platform::NumberFormatter, public HVDisposing
{
    struct Checked
    {
    };

public:
    // Nil for a missing mapping or delegate (both reported); right keys that are not texts are
    // reported and kept.
    static std::shared_ptr<HVValueMappingFormatter>
    formatterWithValueMapping(std::shared_ptr<HVMapping> mapping, std::shared_ptr<HVStringLocalizerDelegate> delegate);
    static std::shared_ptr<HVValueMappingFormatter>
    initWithValueMapping(std::shared_ptr<HVMapping> mapping, std::shared_ptr<HVStringLocalizerDelegate> delegate);

    HVValueMappingFormatter(Checked, std::shared_ptr<HVMapping> mapping,
                            std::shared_ptr<HVStringLocalizerDelegate> delegate);
    ~HVValueMappingFormatter() override;

    // The localised text of the value's key; empty for nil and for a value without a key.
    QString stringForObjectValue(const QVariant &value) override;
    // A text written before, or a raw key; otherwise false with the error "missing value for
    // key" (Cocoa domain, code 0). The range is not used.
    bool getObjectValue(QVariant *value, const QString &string, NSRange *range, platform::Error *error);
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    const std::shared_ptr<HVMapping> &mapping() const { return _mapping; }

    void flush() override {}
    // Drops the delegate and the texts written; the mapping stays.
    void dispose() override;

private:
    std::shared_ptr<HVMapping> _mapping;
    std::shared_ptr<HVStringLocalizerDelegate> _delegate;
    QHash<QString, QVariant> _valuesByText;
};
