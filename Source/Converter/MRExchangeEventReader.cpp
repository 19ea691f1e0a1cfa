#include "MRExchangeEventReader.h"

#include "Date+GMTDateScanners.h"

using platform::XMLStreamReader;

MRExchangeEventReader::MRExchangeEventReader(XMLStreamReader &reader)
    : _reader(reader)
{
}

MRExchangeEventReader::MRExchangeEventReader(XMLStreamReader &reader, const MRExchangeXMLNames &names)
    : _reader(reader)
    , _names(names)
{
}

bool MRExchangeEventReader::toFirstElement()
{
    while (_reader.readNext() != XMLStreamReader::Event::StartElement)
        if (_reader.atEnd())
            return false;
    return true;
}

bool MRExchangeEventReader::toNextElementInside(int depth)
{
    while (!_reader.atEnd()) {
        _reader.readNext();
        if (_reader.isEndElement() && _reader.depth() == depth)
            return false;
        if (_reader.isStartElement())
            return true;
    }
    return false;
}

bool MRExchangeEventReader::isChild(int parentDepth, QStringView step) const
{
    return _reader.depth() == parentDepth + 1 && _names.matches(_reader, step);
}

QString MRExchangeEventReader::readText()
{
    return _reader.readElementText().trimmed();
}

void MRExchangeEventReader::readTags(const QList<QPair<QStringView, QString *>> &tags, TagMatch match)
{
    const int depth = _reader.depth();
    while (toNextElementInside(depth)) {
        const QString name = match == TagMatch::LocalName ? _reader.localName() : _reader.name();
        for (const auto &[tag, value] : tags) {
            if (value->isNull() && name == tag) {
                *value = readText();
                break;
            }
        }
    }
}

std::optional<double> MRExchangeEventReader::timeOf(const QString &text)
{
    // An empty text reads as no date either way; checking it spares the scanner.
    if (text.isEmpty())
        return std::nullopt;
    const auto date = GMTDateScanners::dateWithISO8601DateString(text);
    if (!date)
        return std::nullopt;
    return date->timeIntervalSinceReferenceDate();
}
