#pragma once

#include "Platform/Foundation/Object.h"

#include <QVariant>

#include <memory>

// What the map view controller and the map model may ask of every map element: its end, the
// model object it stands for (held weakly) and a caller's value that tells apart several
// elements of the same object.
class MVElementContext
{
public:
    virtual ~MVElementContext() = default;

    virtual void dispose() = 0;
    virtual std::shared_ptr<platform::Object> representedObject() const = 0;
    virtual void setRepresentedObject(const std::shared_ptr<platform::Object> &representedObject) = 0;
    virtual QVariant context() const = 0;
    virtual void setContext(const QVariant &context) = 0;
};
