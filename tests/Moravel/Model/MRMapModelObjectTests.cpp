/*
 * Checks how a model object keeps free-form key-value pairs as property-list text in a single
 * string property. Writes go through setObjectForKey, and reads come back through objectForKey,
 * allKeys or the whole dictionary. Text that holds no dictionary counts as none at all and is
 * replaced by the next write. The last test covers the link to the model controller, which dispose
 * cuts.
 */
#include "MRMapModelObject.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace MRMapModelObjectTestsFile {

TEST(MRMapModelObject, AdditionalPropertiesAreAnXmlPropertyListDictionary)
{
    auto object = std::make_shared<MRMapModelObject>();
    EXPECT_FALSE(object->dictionaryFromAdditionalProperties().isValid());
    EXPECT_FALSE(object->objectForKey(QStringLiteral("colour")).isValid());
    EXPECT_TRUE(object->allKeys().isEmpty());

    object->setObjectForKey(QStringLiteral("red"), QStringLiteral("colour"));
    object->setObjectForKey(7, QStringLiteral("rank"));
    EXPECT_TRUE(object->additionalProperties().startsWith(QStringLiteral("<?xml")));
    EXPECT_EQ(platform::PropertyList::detectFormat(object->additionalProperties().toUtf8()),
              platform::PropertyList::Format::Xml);
    EXPECT_EQ(object->objectForKey(QStringLiteral("colour")).toString(), QStringLiteral("red"));
    EXPECT_EQ(object->objectForKey(QStringLiteral("rank")).toInt(), 7);
    // Insertion order and alphabetical order agree for these two keys, so the check does not
    // settle which of them allKeys follows.
    EXPECT_EQ(object->allKeys(), (QStringList{QStringLiteral("colour"), QStringLiteral("rank")}));

    // Setting an invalid QVariant removes the key; there is no separate remove call here.
    object->setObjectForKey(QVariant(), QStringLiteral("colour"));
    object->setObjectForKey(QVariant(), QStringLiteral("rank"));
    // The last key gone leaves an empty dictionary, not nothing.
    EXPECT_FALSE(object->additionalProperties().isEmpty());
    EXPECT_TRUE(object->dictionaryFromAdditionalProperties().isValid());
    EXPECT_TRUE(object->allKeys().isEmpty());
}

TEST(MRMapModelObject, UnreadableTextReadsAsNoDictionaryAndIsReplaced)
{
    // The first text is no property list; the second is a well-formed one whose root is a string
    // instead of a dictionary.
    for (const QString &text : {QStringLiteral("not a property list <"),
                                QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>")}) {
        SCOPED_TRACE(text.toStdString());
        MRMapModelObject object;
        object.setAdditionalProperties(text);
        EXPECT_FALSE(object.dictionaryFromAdditionalProperties().isValid());
        object.setObjectForKey(true, QStringLiteral("flag"));
        EXPECT_EQ(object.allKeys(), QStringList{QStringLiteral("flag")});
    }
    // Any property-list form is read, the old text form included.
    MRMapModelObject object;
    object.setAdditionalProperties(QStringLiteral("{ colour = blue; }"));
    EXPECT_EQ(object.objectForKey(QStringLiteral("colour")).toString(), QStringLiteral("blue"));
}

TEST(MRMapModelObject, DisposeLeavesTheModelController)
{
    // This local pointer keeps the controller alive to the end, so the null after dispose cannot
    // come from an expired controller.
    auto controller = std::make_shared<modeltest::RecordingModelController>();
    MRMapModelObject object;
    object.setModelController(controller);
    EXPECT_EQ(object.modelController(), controller);
    object.dispose();
    EXPECT_EQ(object.modelController(), nullptr);
    EXPECT_TRUE(object.isDisposed());
}

} // namespace MRMapModelObjectTestsFile
