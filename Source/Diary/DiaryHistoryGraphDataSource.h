#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

namespace platform {
class ArrayController;
}

// What the diary's weeks graph reads of the diary window: the entries the window shows after its
// filters, the controller of its entries list (whose arranged objects the graph follows) and the
// name of its layout, whose strings table holds the graph's texts too.
class DiaryHistoryGraphDataSource
{
public:
    virtual ~DiaryHistoryGraphDataSource() = default;

    virtual platform::ObjectList filteredDiaryEntries() const = 0;
    virtual std::shared_ptr<platform::ArrayController> runLogArrayController() const = 0;
    virtual QString windowNibName() const = 0;
};
