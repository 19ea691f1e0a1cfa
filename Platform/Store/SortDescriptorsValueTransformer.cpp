/*
 * Turns sort descriptors into lines of text and back, so that an attribute can store them as UTF-8
 * bytes. The two static text functions do the work and share one table of selector names; the two
 * transform methods wrap them for single descriptors, lists and empty values. ensureRegistered has
 * to run before the transformer can be looked up by its name.
 */
#include "Platform/Store/SortDescriptorsValueTransformer.h"

#include <QStringList>

#include <array>
#include <mutex>
#include <utility>

namespace platform {

namespace {

using Comparison = SortDescriptor::Comparison;

// Both directions use this table, so a comparison added to the enum needs an entry here to be
// written under its own name and read again. Changing a name makes text already stored with it
// unreadable.
const std::array<std::pair<Comparison, const char *>, 5> selectors{{
    {Comparison::Compare, "compare:"},
    {Comparison::CaseInsensitiveCompare, "caseInsensitiveCompare:"},
    {Comparison::LocalizedCompare, "localizedCompare:"},
    {Comparison::LocalizedCaseInsensitiveCompare, "localizedCaseInsensitiveCompare:"},
    {Comparison::LocalizedStandardCompare, "localizedStandardCompare:"},
}};

} // namespace

void SortDescriptorsValueTransformer::ensureRegistered()
{
    // The flag lets several callers, on different threads too, ask for registration while the work
    // is done once; the others wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<SortDescriptor>();
        qRegisterMetaType<QList<SortDescriptor>>();
        ValueTransformer::setValueTransformer(std::make_shared<SortDescriptorsValueTransformer>(), transformerName());
    });
}

QString SortDescriptorsValueTransformer::textForSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    QStringList lines;
    for (const SortDescriptor &descriptor : descriptors) {
        QString selector = QStringLiteral("compare:");
        for (const auto &[comparison, name] : selectors)
            if (comparison == descriptor.comparison())
                selector = QString::fromLatin1(name);
        lines << QStringLiteral("%1 %2 %3")
                     .arg(descriptor.keyPath(),
                          descriptor.ascending() ? QStringLiteral("ascending") : QStringLiteral("descending"), selector);
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QList<SortDescriptor>> SortDescriptorsValueTransformer::sortDescriptorsFromText(const QString &text)
{
    QList<SortDescriptor> descriptors;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The line " ascending compare:" splits into two words, since empty parts are skipped. Its
        // leading space tells it apart from a line that lacks a word, and the empty key path is
        // put back in front.
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A descriptor without a key (a direction chosen before a key) is written with an empty
        // first word.
        if (words.size() == 2 && line.startsWith(QLatin1Char(' ')))
            words.prepend(QString());
        // Exactly three words are accepted: a key path that contains a space would split into four
        // and make the whole text unreadable.
        if (words.size() != 3 || (words[1] != QLatin1String("ascending") && words[1] != QLatin1String("descending")))
            return std::nullopt;
        std::optional<Comparison> comparison;
        for (const auto &[candidate, name] : selectors)
            if (words[2] == QLatin1String(name))
                comparison = candidate;
        if (!comparison)
            return std::nullopt;
        descriptors << SortDescriptor(words[0], words[1] == QLatin1String("ascending"), *comparison);
    }
    return descriptors;
}

QVariant SortDescriptorsValueTransformer::transformedValue(const QVariant &value) const
{
    // A single descriptor is treated as a list of one. Values of other types and empty lists leave
    // the list empty and give an empty variant instead of empty text.
    QList<SortDescriptor> descriptors;
    if (value.canConvert<SortDescriptor>() && value.metaType() == QMetaType::fromType<SortDescriptor>())
        descriptors << value.value<SortDescriptor>();
    else if (value.metaType() == QMetaType::fromType<QList<SortDescriptor>>())
        descriptors = value.value<QList<SortDescriptor>>();
    if (descriptors.isEmpty())
        return {};
    return textForSortDescriptors(descriptors).toUtf8();
}

QVariant SortDescriptorsValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    const auto descriptors = sortDescriptorsFromText(QString::fromUtf8(value.toByteArray()));
    if (!descriptors || descriptors->isEmpty())
        return {};
    // A list of one was written as the same text as a bare descriptor, so it comes back as the
    // bare descriptor; readers must expect both forms.
    if (descriptors->size() == 1)
        return QVariant::fromValue(descriptors->first());
    return QVariant::fromValue(*descriptors);
}

} // namespace platform
