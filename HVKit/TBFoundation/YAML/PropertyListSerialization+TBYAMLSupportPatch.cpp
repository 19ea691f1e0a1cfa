/*
 * The first five bytes alone pick the reader, and a text that the YAML parser then fails on is not
 * tried again with the platform's reader.
 */
#include "PropertyListSerialization+TBYAMLSupportPatch.h"

#include "TBYAMLParser.h"

#include "Platform/Foundation/PropertyList.h"

namespace TBYAMLSupportPatch {

QVariant propertyListWithData(const QByteArray &data, int options, platform::Error *error)
{
    if (TBYAMLParser::doesDataContainYAMLFile(data))
        return TBYAMLParser::sharedParser().propertyListFromYAMLData(data, TBYAMLParser::defaultOptions, options,
                                                                     error);
    return platform::PropertyList::read(data, error);
}

} // namespace TBYAMLSupportPatch
