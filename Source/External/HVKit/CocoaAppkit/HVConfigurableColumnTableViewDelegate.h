#pragma once

#include <QStringList>

#include <optional>

class HVConfigurableColumnTableView;

// What a configurable-column table asks its owner; both questions are optional and answer
// nothing unless the owner overrides them.
class HVConfigurableColumnTableViewDelegate
{
public:
    virtual ~HVConfigurableColumnTableViewDelegate() = default;

    // The identifiers of all columns of the table.
    virtual std::optional<QStringList> tableViewAllColumnIdentifiers(HVConfigurableColumnTableView *)
    {
        return std::nullopt;
    }
    // The identifiers of the columns that are hidden until the user shows them.
    virtual std::optional<QStringList> tableViewOptionalColumnIdentifiers(HVConfigurableColumnTableView *)
    {
        return std::nullopt;
    }
};
