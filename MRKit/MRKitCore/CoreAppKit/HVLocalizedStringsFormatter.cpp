/*
 * Translates between string keys and their localized texts with a two-way mapping that the
 * constructor fills once. Formatting looks a key up on the left side and parsing looks a text up
 * on the right, so neither asks the delegate again. Disposal empties the mapping, and the
 * destructor disposes if the owner has not.
 */
#include "HVLocalizedStringsFormatter.h"

#include "HVDebug.h"
#include "HVMapping.h"
#include "HVStringLocalizer.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/Foundation/Null.h"

std::shared_ptr<HVLocalizedStringsFormatter>
HVLocalizedStringsFormatter::formatterWithStrings(const QVariantList &strings,
                                                  std::shared_ptr<HVStringLocalizerDelegate> delegate)
{
    // Callers must be ready for a null result; the constructor, when used directly, only reports a
    // missing delegate.
    if (!HVEnsureNotNil(delegate))
        return nullptr;
    return std::make_shared<HVLocalizedStringsFormatter>(strings, std::move(delegate));
}

std::shared_ptr<HVLocalizedStringsFormatter>
HVLocalizedStringsFormatter::formatterWithStrings(const QStringList &strings,
                                                  std::shared_ptr<HVStringLocalizerDelegate> localizationDelegate)
{
    QVariantList keys;
    keys.reserve(strings.size());
    for (const QString &string : strings)
        keys.append(string);
    return formatterWithStrings(keys, std::move(localizationDelegate));
}

HVLocalizedStringsFormatter::HVLocalizedStringsFormatter(const QVariantList &strings,
                                                         std::shared_ptr<HVStringLocalizerDelegate> localizationDelegate)
    : _localizationDelegate(std::move(localizationDelegate))
    , _stringsToLocalizationMapping(HVMapping::mapping())
{
    // Only dispose marks the state word; until then it reads 0.
    _disposingState = 0;
    // The checks use the member, because the parameter was moved from in the initializer list and
    // is empty by now.
    const std::shared_ptr<HVStringLocalizerDelegate> &delegate = _localizationDelegate;
    HVEnsureNotNil(delegate);
    // The whole list is checked first, so that it is reported at most once. For "a", 3, "b" there
    // is one report, and the loop below then maps "a" and "b" and skips 3.
    bool allStrings = true;
    for (const QVariant &key : strings)
        allStrings = allStrings && key.metaType() == QMetaType::fromType<QString>();
    if (!allStrings)
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 contains object not of class %2")
                                                .arg(QStringLiteral("strings"), QStringLiteral("[NSString class]")));
    for (const QVariant &key : strings) {
        if (key.metaType() != QMetaType::fromType<QString>())
            continue;
        const QString text = HVStringLocalizer::localize(key.toString(), _localizationDelegate.get());
        _stringsToLocalizationMapping->insertLeftValue(key, text);
    }
}

HVLocalizedStringsFormatter::~HVLocalizedStringsFormatter()
{
    // The check keeps the dispose handler from running a second time for an object its owner
    // already disposed.
    if (!isDisposed())
        dispose();
    _stringsToLocalizationMapping.reset();
}

QString HVLocalizedStringsFormatter::stringForObjectValue(const QVariant &value)
{
    // Nil, the null object and an unknown key all give a null string, so a caller cannot tell them
    // apart.
    if (platform::isNilOrNull(value) || !_stringsToLocalizationMapping)
        return QString();
    const QVariant text = _stringsToLocalizationMapping->valueForLeftKey(value);
    return platform::isNil(text) ? QString() : text.toString();
}

bool HVLocalizedStringsFormatter::getObjectValue(QVariant *obj, const QString &string, QString *errorDescription)
{
    HVEnsureNotNil(obj);
    const QVariant key =
        _stringsToLocalizationMapping ? _stringsToLocalizationMapping->valueForRightKey(string) : QVariant();
    // Written on failure too, as an invalid variant, so the caller's earlier value does not
    // survive. The error text is set only on failure.
    if (obj)
        *obj = platform::isNil(key) ? QVariant() : key;
    if (platform::isNil(key)) {
        if (errorDescription)
            *errorDescription = QStringLiteral("missing value for key");
        return false;
    }
    return true;
}

void HVLocalizedStringsFormatter::dispose()
{
    // Marked first, so the state already reads disposed while flush() and the handler run; the
    // delegate and the mapping's entries are still there at that point.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    _localizationDelegate.reset();
    // Emptied but not released: later lookups still have a mapping to ask and simply find nothing.
    if (_stringsToLocalizationMapping)
        _stringsToLocalizationMapping->removeAllObjects();
}
