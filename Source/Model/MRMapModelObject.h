#pragma once

#include "HVObservableObject.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class MRModelControlling;

// The common base of the network's larger elements (sections and routes): the model controller
// that holds the element and a small dictionary of extra properties, kept as the text of an XML
// property list. The extra properties are not part of any archive form.
class MRMapModelObject : public HVObservableObject
{
public:
    MRMapModelObject();
    ~MRMapModelObject() override;

    // The text of an XML property list whose root is a dictionary; null when there is none.
    const QString &additionalProperties() const { return _additionalProperties; }
    void setAdditionalProperties(const QString &text) { changeValueForKey("additionalProperties", _additionalProperties, text); }

    // The controller that holds the element; nullptr while it is outside a model.
    const std::shared_ptr<MRModelControlling> &modelController() const { return _modelController; }
    void setModelController(const std::shared_ptr<MRModelControlling> &controller) { _modelController = controller; }

    // The extra properties parsed (any property-list format); an invalid QVariant when there is
    // no text, it does not parse or its root is no dictionary.
    QVariant dictionaryFromAdditionalProperties() const;
    // The value under the key, or nil.
    QVariant objectForKey(const QString &key) const;
    // The keys, or an empty list when there is no dictionary.
    QStringList allKeys() const;
    // Stores the value under the key; nil removes the key. The text then always holds a
    // dictionary, an empty one when the last key went.
    void setObjectForKey(const QVariant &object, const QString &key);

    // Leaves the model controller, then disposes as an observable object.
    void dispose() override;

private:
    QString _additionalProperties;
    std::shared_ptr<MRModelControlling> _modelController;
};
