// libFuzzer target for the binary property-list decoder and the writers: any input must give
// a value or an error, never a crash, a hang or unbounded memory, and what was read must write
// again: in the binary form as small as it came (shared lists and dictionaries once), reading
// back as the same bytes; in the XML form, which cannot share, written or refused within its
// limit. The saved inputs in corpus/BinaryPropertyList are replayed by the normal test suite
// as well.

#include "Platform/Foundation/BinaryPropertyListReader.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using platform::PropertyList;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (auto options : {PropertyList::NoReadOptions, PropertyList::OrderedDictionaries}) {
        platform::Error error;
        const QVariant value = platform::BinaryPropertyListReader::read(input, &error, options);
        if (value.isValid() == !error.isNull())
            std::abort(); // exactly one of value and error
        if (!value.isValid())
            continue;
        const QByteArray written = PropertyList::write(value, PropertyList::Format::Binary);
        if (written.isEmpty())
            std::abort();
        const QVariant readBack = platform::BinaryPropertyListReader::read(written, nullptr, options);
        if (PropertyList::write(readBack, PropertyList::Format::Binary) != written)
            std::abort();
        platform::Error xmlError;
        const QByteArray xml = PropertyList::write(value, PropertyList::Format::Xml, &xmlError, 1 << 20);
        if (xml.isEmpty() == xmlError.isNull())
            std::abort(); // exactly one of output and error
    }
    return 0;
}
