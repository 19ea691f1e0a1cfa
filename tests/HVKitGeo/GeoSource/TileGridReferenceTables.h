#pragma once

// The committed tables that PROJ wrote for the tile key and the tile grid projection
// (tools/tile-grid-reference-tables.py).

#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace TileGridReferenceTables {

// The rows of the table, each as its numbers; the header line is skipped.
inline std::vector<std::vector<double>> read(const QString &name, qsizetype columns)
{
    QFile file(moraveltest::sourcePath(QStringLiteral("tests/HVKitGeo/GeoSource/ReferenceTables/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::vector<std::vector<double>> rows;
    file.readLine();
    while (!file.atEnd()) {
        const QStringList fields = QString::fromLatin1(file.readLine()).trimmed().split(QLatin1Char(','));
        if (fields.size() != columns)
            continue;
        std::vector<double> row;
        for (const QString &field : fields)
            row.push_back(field.toDouble());
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << name.toStdString();
    return rows;
}

} // namespace TileGridReferenceTables
