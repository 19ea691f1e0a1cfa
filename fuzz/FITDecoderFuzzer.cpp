// libFuzzer target for the FIT decoder: any input must give messages, an integrity failure or a
// malformed-content report, never a crash, a hang or memory out of proportion to the input.
// FIT files come from devices, downloads and other programs, and the importers decode them on
// background threads, where a failure would take the application down. The saved inputs in
// corpus/FITDecoder are replayed by the normal test suite too.

#include "FITDecoder.h"
#include "FITMesgListener.h"
#include "FITParseFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Counts what the decoder delivers: every message takes at least its one header byte.
class Counter : public FITMesgListener
{
public:
    void OnMesg(const FITMesg &) override { ++count; }
    size_t count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    FITDecoder decoder;
    Counter counter;
    const bool complete = decoder.read(input, counter);
    // A failed read says why; a complete one does not.
    if (complete != decoder.errorText().isEmpty())
        std::abort();
    if (counter.count > size)
        std::abort();

    const FITDecoder::Result result = FITDecoder::decode(input);
    if (result.status == FITDecoder::Result::Status::IntegrityFailed
        && (!result.activity.records.empty() || !result.activity.fileIds.empty() || !result.errorText.isEmpty()))
        std::abort();
    if (result.status == FITDecoder::Result::Status::Malformed && result.errorText.isEmpty())
        std::abort();

    // The dictionary form answers nothing exactly when the content is malformed.
    const auto dictionary = FITParseData(input);
    if (dictionary.has_value() == (result.status == FITDecoder::Result::Status::Malformed))
        std::abort();
    return 0;
}
