#pragma once

#include <libxml/tree.h>

#include <vector>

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
    ~XMLTree()
    {
        for (xmlNodePtr node : _detached)
            xmlFreeNode(node);
        xmlFreeDoc(_doc);
    }
    XMLTree(const XMLTree &) = delete;
    XMLTree &operator=(const XMLTree &) = delete;

    xmlDocPtr doc() const { return _doc; }

    // Keeps a node taken out of the document until the tree goes: handles may still refer to
    // it (and to its children), so it cannot be freed when it is removed.
    void keepDetached(xmlNodePtr node) { _detached.push_back(node); }

    // Prepares libxml2 once per process, before any thread uses it.
    static void initialize();

private:
    xmlDocPtr _doc;
    std::vector<xmlNodePtr> _detached;
};

} // namespace platform
