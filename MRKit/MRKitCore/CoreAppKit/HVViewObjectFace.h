#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Object.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

class QObject;

// The platform-object face of a kit view. Widgets are owned by their Qt parent, not by shared
// pointers, so a view that others observe, bind, dispose or queue work for owns one of these:
// - keys: the face answers and sets the view's keys (by default the view's Qt properties) and
//   tells its observers when one is set through it; a view's own setters announce their changes
//   through the face's willChangeValueForKey() and didChangeValueForKey();
// - the receiver of the platform's bindings of the view;
// - the target of the view's queued tasks: it says it is disposed once the view is disposed or
//   gone, so no task reaches the view after that, and the view's dispose cancels them by it.
// The face may outlive its view (a task or an observer may still hold it); it then answers
// nothing and sets nothing.
class HVViewObjectFace : public platform::Object, public HVDisposing
{
public:
    // What the view gives its face.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual QVariant valueForViewKey(const QString &key) const = 0;
        virtual void setValueForViewKey(const QVariant &value, const QString &key) = 0;
        virtual bool isViewDisposed() const = 0;
        virtual QString viewClassName() const = 0;
    };

    explicit HVViewObjectFace(Owner *owner);
    ~HVViewObjectFace() override;

    // The view is gone: from now on the face is disposed and answers nothing.
    void detach() { _owner = nullptr; }
    Owner *owner() const { return _owner; }

    bool isDisposed() const override;
    // The view's dispose ends what the face stands for; the face itself holds nothing to give up.
    void dispose() override {}

    QString description() const override;
    QVariant valueForUndefinedKey(const QString &key) const override;
    void setValueForUndefinedKey(const QVariant &value, const QString &key) override;
    void setNilValueForKey(const QString &key) override;

    // ---- The default keys of a view: its Qt properties ----

    // The property's value; an invalid value when the object has no such property.
    static QVariant propertyValue(const QObject *object, const QString &key, bool *found = nullptr);
    // Answers whether the object has a writable property of that name (and then sets it).
    static bool setPropertyValue(QObject *object, const QVariant &value, const QString &key);
    // The value type of the property; an invalid type when there is none.
    static QMetaType propertyType(const QObject *object, const QString &key);

private:
    Owner *_owner;
};
