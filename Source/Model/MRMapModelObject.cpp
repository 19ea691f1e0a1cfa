/*
 * Extra properties live only as text: each lookup parses it anew, and each change parses it, edits
 * one key and writes the whole dictionary back. No parsed copy is kept, so the text set directly
 * and the values read by key cannot drift apart.
 */
#include "MRMapModelObject.h"

#include "HVDebug.h"
#include "MRModelControlling.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

const auto mrMapModelObjectRegistration =
    platform::ClassRegistration<MRMapModelObject, HVObservableObject>(QStringLiteral("MRMapModelObject"))
        .property("additionalProperties", &MRMapModelObject::additionalProperties,
                  &MRMapModelObject::setAdditionalProperties);

} // namespace

MRMapModelObject::MRMapModelObject() = default;

MRMapModelObject::~MRMapModelObject()
{
    // Virtual calls in a destructor stop at this class, so a subclass's override of dispose() does
    // not run from here.
    dispose();
}

void MRMapModelObject::dispose()
{
    // An explicit dispose() is followed by the destructor's call, which ends here.
    if (isDisposed())
        return;
    _modelController.reset();
    HVObservableObject::dispose();
}

QVariant MRMapModelObject::dictionaryFromAdditionalProperties() const
{
    if (_additionalProperties.isEmpty())
        return {};
    const QVariant root = platform::PropertyList::read(_additionalProperties.toUtf8());
    if (root.metaType().id() != QMetaType::QVariantMap)
        return {};
    return root;
}

QVariant MRMapModelObject::objectForKey(const QString &key) const
{
    // An invalid variant converts to an empty map, so a missing dictionary and a missing key both
    // give an invalid result.
    return dictionaryFromAdditionalProperties().toMap().value(key);
}

QStringList MRMapModelObject::allKeys() const
{
    return dictionaryFromAdditionalProperties().toMap().keys();
}

void MRMapModelObject::setObjectForKey(const QVariant &object, const QString &key)
{
    // Absent or unreadable text starts as an empty map, which the write below then puts in its
    // place.
    QVariantMap dictionary = dictionaryFromAdditionalProperties().toMap();
    if (object.isValid())
        dictionary.insert(key, object);
    else
        dictionary.remove(key);
    platform::Error error;
    const QByteArray data = platform::PropertyList::write(dictionary, platform::PropertyList::Format::Xml, &error);
    // When writing fails, the previous text stays.
    if (!HVAssert(error.isNull()))
        return;
    setAdditionalProperties(QString::fromUtf8(data));
}
