/*
 * Checks the formatter against a table of formats, arguments and expected texts, covering object,
 * integer and decimal directives, numbered arguments and malformed input.
 */
#include "MRStringWithFormat.h"

#include <gtest/gtest.h>

TEST(MRStringWithFormat, DirectivesOfTheStringsTables)
{
    struct Row
    {
        QString format;
        QVariantList arguments;
        QString expected;
    };
    // Decimals are rounded, not cut: 29.6 with no places gives 30, and 1.26 with one gives 1.3. In
    // the last row the unknown %x uses up no argument, so "y" still goes to the %@ after it.
    const QList<Row> rows = {
        {QStringLiteral("Way point: %@"), {QStringLiteral("Bridge")}, QStringLiteral("Way point: Bridge")},
        {QStringLiteral("%@Detail"), {QStringLiteral("needsTrackNetwork")}, QStringLiteral("needsTrackNetworkDetail")},
        {QStringLiteral("Loaded %lu of %lu"), {3, 10}, QStringLiteral("Loaded 3 of 10")},
        {QStringLiteral("%d, %ld, %lld, %i"), {-1, 2, 3, 4}, QStringLiteral("-1, 2, 3, 4")},
        {QStringLiteral("%.0f min"), {29.6}, QStringLiteral("30 min")},
        {QStringLiteral("%.1f km"), {1.26}, QStringLiteral("1.3 km")},
        {QStringLiteral("%f"), {0.5}, QStringLiteral("0.500000")},
        {QStringLiteral("100%% of %@"), {QStringLiteral("it")}, QStringLiteral("100% of it")},
        // A translation may reorder its arguments.
        {QStringLiteral("%2$@ before %1$@"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b before a")},
        // Missing arguments stay empty; unknown directives and a trailing percent stay as written.
        {QStringLiteral("%@ and %@"), {QStringLiteral("one")}, QStringLiteral("one and ")},
        {QStringLiteral("%x %@ %"), {QStringLiteral("y")}, QStringLiteral("%x y %")},
    };
    // A failing row prints its format and does not stop the rows after it.
    for (const Row &row : rows)
        EXPECT_EQ(MRStringWithFormat(row.format, row.arguments), row.expected) << row.format.toStdString();
}
