// libFuzzer target for the binary property-list decoder: any input must give a value or an
// error, never a crash, a hang or unbounded memory. The saved inputs in
// corpus/BinaryPropertyList are replayed by the normal test suite as well.

#include "Platform/Foundation/BinaryPropertyListReader.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (auto options : {platform::PropertyList::NoReadOptions, platform::PropertyList::OrderedDictionaries}) {
        platform::Error error;
        const QVariant value = platform::BinaryPropertyListReader::read(input, &error, options);
        if (value.isValid() == !error.isNull())
            std::abort(); // exactly one of value and error
        // What was read must write again.
        if (value.isValid() && platform::PropertyList::write(value, platform::PropertyList::Format::Binary).isEmpty())
            std::abort();
    }
    return 0;
}
