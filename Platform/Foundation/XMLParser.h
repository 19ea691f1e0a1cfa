#pragma once

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

namespace platform {

// The one place where the platform hands XML to libxml2's parser, so that every reader has the
// same guards: nothing is loaded from the network or from files (no external document type
// definition, no external entity), and the text that entity references expand to is bounded.
//
// A document may declare entities and refer to them, but all its references together may add
// no more than entityExpansionLimit(its size) bytes: each reference counts with the whole text
// it stands for, references inside entities, to parameter entities in the document type
// definition and in attribute defaults (for each element that receives one) included. A
// document that asks for more is refused before anyone reads its text, and the message names
// the entity that went over. A reference to an entity that the document does not declare, or
// declares as external, is refused as unresolved: without the entity's text the document does
// not say what it says. The formats the system reads declare no entities, so for them the
// bound costs nothing.
class XMLParser
{
public:
    struct Failure
    {
        int code = 0; // libxml2's error code
        int line = 0; // 0 when unknown
        QString message;
        QString entity; // the entity the failure is about: unresolved, or expanding too far
    };

    // What the bytes handed over are. A file's bytes are in the encoding the document declares
    // (UTF-8 without a declaration). A text's bytes are its UTF-8: its characters are already
    // decoded, and a declaration it still carries tells how the file it came from was stored,
    // so it is not applied a second time ("München" would read "MÃ¼nchen").
    enum class Input { FileBytes, TextUTF8 };

    static constexpr qint64 MinimumEntityExpansion = 4 * 1024 * 1024;
    static constexpr qint64 EntityExpansionPerByte = 8;
    // What the entity references of a document of that many bytes may add in all.
    static qint64 entityExpansionLimit(qint64 documentSize);

    // The tree of the document, CDATA merged into text and blank text between elements left
    // out; the caller frees it with xmlFreeDoc. Null with the failure set when the document is
    // not well formed or breaks the rules above.
    static xmlDocPtr parse(const QByteArray &data, Failure *failure, Input input = Input::FileBytes);

    // The line of a node of a tree that parse built, beyond 65535 as well: libxml2 keeps such
    // lines of texts only, parse keeps them of elements too.
    static int lineOf(const xmlNode *node);

    // For readers built on QXmlStreamReader, which replaces internal entities itself (with no
    // bound across references) and silently leaves out external ones: whether the document
    // keeps the rules above. False with the failure set when it does not, or when it is not
    // well formed as far as libxml2 had to read it. A document that declares no entity costs
    // only a look at what comes before its root element.
    static bool checkEntities(const QByteArray &data, Failure *failure, Input input = Input::FileBytes);

    // The parser options of the input on top of the shared ones, for parsers created elsewhere
    // (the push parser of XMLStreamReader).
    static int optionsFor(Input input);
};

} // namespace platform
