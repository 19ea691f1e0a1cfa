#include "MRMainRouteDocument.h"

namespace MRMainRouteDocumentFile {
// Set once at start, read on the main thread.
MRMainRouteDocument::Lookup &lookup()
{
    static MRMainRouteDocument::Lookup installed;
    return installed;
}
} // namespace MRMainRouteDocumentFile

std::shared_ptr<platform::Document> MRMainRouteDocument::document()
{
    const auto &lookup = MRMainRouteDocumentFile::lookup();
    return lookup ? lookup() : nullptr;
}

void MRMainRouteDocument::setLookup(Lookup lookup)
{
    MRMainRouteDocumentFile::lookup() = std::move(lookup);
}
