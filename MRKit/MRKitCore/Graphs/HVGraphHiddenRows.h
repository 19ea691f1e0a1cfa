#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The rows a user hid in a chart, kept in the user defaults under "HVGraphView Hidden Rows %@"
// with the chart's autosave name: an array of the hidden rows' identifiers (empty when every row
// shows). Both graph families (the kit's graph view and the diary's charts) read and write it
// here, each under its own family name ("HVGraphView", "HVGraph2View"). Without a usable
// autosave name (null or empty) nothing is read or written.
namespace HVGraphHiddenRows {

inline const QString KitFamily = QStringLiteral("HVGraphView");

// The defaults key "<family> Hidden Rows <name>"; a null string when the name is not usable.
QString defaultsKey(const QString &autosaveName, const QString &family = KitFamily);
// The stored identifiers; none when nothing is stored or the stored value is not an array of
// strings (a value written by something else counts as absent, so the initial state applies).
std::optional<QStringList> readHiddenRows(const QString &autosaveName, const QString &family = KitFamily);
// Stores the identifiers and asks the defaults to reach the disk.
void writeHiddenRows(const QString &autosaveName, const QStringList &identifiers, const QString &family = KitFamily);

// Shows or hides the optional rows of either family as stored: hidden when their identifier is
// stored; with nothing stored, as they start. Answers whether something was stored (else the
// caller writes the initial state).
template<typename Rows>
bool applyHiddenRows(const Rows &rows, const std::optional<QStringList> &stored)
{
    for (const auto &row : rows) {
        if (!row->isOptional())
            continue;
        row->setVisible(stored ? !stored->contains(row->identifier()) : row->isInitiallyVisible());
    }
    return stored.has_value();
}

} // namespace HVGraphHiddenRows
