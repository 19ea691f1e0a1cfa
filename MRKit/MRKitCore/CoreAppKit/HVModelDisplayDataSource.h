#pragma once

#include <QString>

#include <memory>

class HVModelDisplayItem;

// Whatever shows model display items: found by identifier, emptied, filled item by item.
class HVModelDisplayDataSource
{
public:
    virtual ~HVModelDisplayDataSource() = default;

    virtual std::shared_ptr<HVModelDisplayItem> itemWithIdentifier(const QString &identifier) = 0;
    virtual void removeAllItems() = 0;
    virtual void addItem(const std::shared_ptr<HVModelDisplayItem> &item) = 0;
};

// Builds the content of a data source whenever it reloads.
class HVModelDisplayDataSourceDelegate
{
public:
    virtual ~HVModelDisplayDataSourceDelegate() = default;

    virtual void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) = 0;
};
