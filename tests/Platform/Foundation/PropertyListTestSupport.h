#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace plisttest {

// A signed integer as property lists hold it.
inline QVariant I(qint64 v)
{
    return QVariant::fromValue<qint64>(v);
}

// A canonical text of a property-list value with every type spelled out, so that comparisons
// tell qint64 from quint64, 1 from 1.0 and true from 1, and failures show what differs.
QString describe(const QVariant &value);

// Runs a program with an argument list; answers the exit code (-1 when it did not run) and
// stores what it printed.
int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

// The folder of this test source, where its helper scripts live.
QString sourceFolder();

// A binary property list of the given encoded objects, each reachable by its index.
QByteArray assemble(const QList<QByteArray> &objects, int refSize = 1, quint64 top = 0);
QByteArray bytes(std::initializer_list<int> values);
void appendBigEndian(QByteArray &out, quint64 value, int byteCount);

// Binary property lists of `levels` nested arrays (or dictionaries with the keys "k0", "k1",
// ...), each of whose `width` entries is the one below; the last level holds the string
// "leaf". A few hundred bytes stand for width^levels leaves.
QByteArray sharedArrays(int levels, int width);
QByteArray sharedDictionaries(int levels, int width);

// The levels of lists or dictionaries above the leaf of such a value, when at every level
// all `width` entries are one shared container (or, at the bottom, equal leaves); -1 when a
// level is not so. It walks a single path, so it takes as many steps as there are levels.
int sharedLevels(const QVariant &value, int width, QVariant *leaf);

} // namespace plisttest
