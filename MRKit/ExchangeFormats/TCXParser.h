#pragma once

#include "MRExchangeEventReader.h"
#include "TCXParsedData.h"

#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// One pass over the events of a Training Center XML document into its values (TCXParsedData.h).
// No tree is built, so a long recording costs only its values; texts are bounded as every
// exchange reader bounds them.
//
// Element names are matched as the exchange readers match them (MRExchangeXMLNames): a name
// without prefix is in the root element's default namespace, or in none when it declares none.
class TCXParser : private MRExchangeEventReader
{
public:
    explicit TCXParser(platform::XMLStreamReader &reader);
    // For reading one element of a document whose root declares these names.
    TCXParser(platform::XMLStreamReader &reader, const MRExchangeXMLNames &names);

    // Reads to the end: every activity and course at any depth. False when the input is not
    // well formed (the reader holds the error); what was read is then to be dropped.
    bool readDocument(TCXDocument &document);

    // For walking one element: moves to the first element of the input; false when there is
    // none. Whether that element is named by the step.
    bool toFirstElement();
    bool isElement(QStringView step) const;
    // From the start of an element: reads it as such an element, whatever its name.
    TCXActivity readActivity();
    TCXCourse readCourse();
    TCXLap readLap();
    TCXTrackpoint readTrackpoint();

private:
    void readTrack(QList<TCXTrackpoint> &trackpoints);
    void readPosition(TCXTrackpoint &point);
    // From a start element: its whole text into _wholeText, and the text of its last "Value"
    // child into _valueText (empty when it has none), both trimmed.
    void readValueElement();
    // Extension values by their local name at any depth, with any prefix or none.
    void readExtensionTags(std::initializer_list<std::pair<QByteArrayView, QByteArray *>> tags);

    // Kept from point to point so that reading a point allocates nothing.
    QByteArray _wholeText;
    QByteArray _valueText;
    QByteArray _trimmedText;
    QByteArray _timeText;
    QByteArray _extensionTexts[3];
};
