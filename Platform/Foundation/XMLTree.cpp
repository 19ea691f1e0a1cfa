#include "Platform/Foundation/XMLTree.h"

#include <libxml/parser.h>

#include <mutex>

namespace platform {

namespace {

// Whatever a document or a parser option asks for, libxml2 loads no external entity or
// document type definition: every outside resource it would read is refused here.
xmlParserInputPtr refuseExternalEntity(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

} // namespace

void XMLTree::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
}

} // namespace platform
