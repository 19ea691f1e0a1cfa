/*
 * Picks the reader or writer for a property list's form and passes on its result and error.
 * Reading detects the form from the data, while writing is told it and adds a size limit.
 */
#include "Platform/Foundation/PropertyList.h"

#include "Platform/Foundation/BinaryPropertyListReader.h"
#include "Platform/Foundation/BinaryPropertyListWriter.h"
#include "Platform/Foundation/OpenStepPropertyListReader.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/XMLPropertyListReader.h"
#include "Platform/Foundation/XMLPropertyListWriter.h"

namespace platform {

PropertyList::Format PropertyList::detectFormat(const QByteArray &data)
{
    // There is no "unknown" answer: data that neither test claims goes to the OpenStep reader.
    if (BinaryPropertyListReader::hasBinaryHeader(data))
        return Format::Binary;
    if (XMLPropertyListReader::looksLikeXml(data))
        return Format::Xml;
    return Format::OpenStep;
}

QVariant PropertyList::read(const QByteArray &data, Error *error, Format *format, ReadOptions options)
{
    const Format detected = detectFormat(data);
    // Set before parsing, so the caller learns the detected form even when the read then fails.
    if (format)
        *format = detected;
    switch (detected) {
    case Format::Binary:
        return BinaryPropertyListReader::read(data, error, options);
    case Format::Xml:
        return XMLPropertyListReader::read(data, error, options);
    case Format::OpenStep:
        break;
    }
    return OpenStepPropertyListReader::read(data, error, options);
}

QByteArray PropertyList::write(const QVariant &value, Format format, Error *error)
{
    // The limit is 256 MiB for XML and 1 GiB for binary.
    return write(value, format, error, defaultMaximumSize(format));
}

QByteArray PropertyList::write(const QVariant &value, Format format, Error *error, qint64 maximumSize)
{
    switch (format) {
    case Format::Binary:
        return BinaryPropertyListWriter::write(value, error, maximumSize);
    case Format::Xml:
        return XMLPropertyListWriter::write(value, error, maximumSize);
    case Format::OpenStep:
        break;
    }
    // OpenStep is refused whatever the value or limit.
    setError(error, PropertyListValue::writeError(QStringLiteral("The old text form of property lists is read only")));
    return {};
}

bool PropertyList::isValid(const QVariant &value, Format format)
{
    // Runs a full write and discards the bytes, so it costs as much as writing. The default limit
    // applies too: a value too large for the form counts as invalid, and OpenStep always gives
    // false.
    return !write(value, format).isEmpty();
}

} // namespace platform
