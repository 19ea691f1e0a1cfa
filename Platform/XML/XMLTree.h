#pragma once

#include <libxml/tree.h>

namespace platform {

// Owns a libxml2 document; every node handle of the tree shares it. Standalone nodes made by
// the factories live in a tree of their own, under a holder root element.
class XMLTree
{
public:
    explicit XMLTree(xmlDocPtr doc)
        : _doc(doc)
    {
    }
    ~XMLTree() { xmlFreeDoc(_doc); }
    XMLTree(const XMLTree &) = delete;
    XMLTree &operator=(const XMLTree &) = delete;

    xmlDocPtr doc() const { return _doc; }

    // Prepares libxml2 once per process, before any thread uses it.
    static void initialize();

private:
    xmlDocPtr _doc;
};

} // namespace platform
