#pragma once

#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Formatter.h"

#include <QIcon>
#include <QString>

#include <memory>

class QTableView;

// Set-up helpers for any table: the control size of its columns, and a formatter or header
// image for the column with an identifier (platform::TableColumnIdentifierRole).
namespace HVKitAdditions {

// The shown columns get the size (the small size also the system font of 11 points). On a
// configurable-column table every column, hidden ones too, gets it.
void setControlSize(QTableView *table, platform::ControlSize size);
// The shown column with the identifier shows its values through the formatter; nothing when
// there is none.
void setFormatter(QTableView *table, std::shared_ptr<platform::Formatter> formatter, const QString &identifier);
// The header of the column with the identifier shows the image (through the model's decoration
// header data); on a configurable-column table hidden columns are found too. Nothing when there
// is no such column.
void setImage(QTableView *table, const QIcon &image, const QString &identifier);

} // namespace HVKitAdditions
