#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdint>
#include <vector>

// The edges of blocks of tiles as PROJ computes them (Debian's python3-pyproj): the corners of
// the block in EPSG:3857 metres, turned into EPSG:4326 degrees. The geo kit's own projection is
// checked against it rather than against itself.
namespace tileboundsfromproj {

struct Block
{
    std::uint64_t zoom;
    std::int64_t firstColumn;
    std::int64_t firstRow; // from the north
    std::int64_t columns;
    std::int64_t rows;
};

struct Edges
{
    double west, south, east, north;
};

inline const char *script = R"PY(
import sys
from pyproj import Transformer

HALF = 20037508.342789244
toDegrees = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    z, x, y, w, h = map(int, line.split())
    size = 2.0 * HALF / (1 << z)
    west, north = toDegrees.transform(-HALF + x * size, HALF - y * size)
    east, south = toDegrees.transform(-HALF + (x + w) * size, HALF - (y + h) * size)
    print(repr(west), repr(south), repr(east), repr(north))
)PY";

// Whether /usr/bin/python3 has pyproj; tests skip their check when it has not.
inline bool available()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyproj")});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// The edges of each block, or an empty list and the problem.
inline std::vector<Edges> edges(const std::vector<Block> &blocks, QString *problem)
{
    QTemporaryDir folder;
    QFile input(folder.filePath(QStringLiteral("blocks.txt")));
    if (!folder.isValid() || !input.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *problem = QStringLiteral("no temporary file");
        return {};
    }
    {
        QTextStream out(&input);
        for (const Block &block : blocks)
            out << block.zoom << ' ' << block.firstColumn << ' ' << block.firstRow << ' ' << block.columns << ' '
                << block.rows << '\n';
    }
    input.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), input.fileName()});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *problem = QStringLiteral("python3 with pyproj failed: ") + QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    std::vector<Edges> result;
    const QStringList lines
        = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() != 4) {
            *problem = QStringLiteral("unexpected answer: ") + line;
            return {};
        }
        result.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()});
    }
    if (result.size() != blocks.size()) {
        *problem = QStringLiteral("%1 answers for %2 blocks").arg(result.size()).arg(blocks.size());
        return {};
    }
    return result;
}

} // namespace tileboundsfromproj
