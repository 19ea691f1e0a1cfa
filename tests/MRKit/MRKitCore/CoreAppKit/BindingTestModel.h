#pragma once

#include "HVController.h"
#include "HVObject.h"

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace bindingtest {

// The key of the model's one value.
inline const QString Title = QStringLiteral("title");

// An observed model object with one key, "title", of any value; disposable like the kit's objects.
class Model : public HVObject
{
public:
    static std::shared_ptr<Model> withTitle(const QVariant &title)
    {
        auto model = std::make_shared<Model>();
        model->_title = title;
        return model;
    }
    QVariant title() const { return _title; }
    void setTitle(const QVariant &title) { changeValueForKey("title", _title, title); }

private:
    QVariant _title;
};

// A controller with two bindable keys, "title" and "subtitle", whose setters announce their changes, so that they are
// written back to a bound object.
class TitleController : public HVController
{
public:
    QVariant title() const { return _title; }
    void setTitle(const QVariant &title)
    {
        willChangeValueForKey(QStringLiteral("title"));
        _title = title;
        didChangeValueForKey(QStringLiteral("title"));
    }
    QVariant subtitle() const { return _subtitle; }
    void setSubtitle(const QVariant &subtitle)
    {
        willChangeValueForKey(QStringLiteral("subtitle"));
        _subtitle = subtitle;
        didChangeValueForKey(QStringLiteral("subtitle"));
    }
    int resets = 0;
    void reset() override
    {
        ++resets;
        HVController::reset();
    }

private:
    QVariant _title;
    QVariant _subtitle;
};

} // namespace bindingtest
