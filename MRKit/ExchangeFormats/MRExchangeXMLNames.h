#pragma once

#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>

// How the exchange readers match element names while they read a document event by event, as
// their path expressions match in a parsed tree: a step without prefix ("wpt") names an element
// in the root element's default namespace (in no namespace when the root declares none), so
// GPX 1.0, GPX 1.1 and files without a namespace read alike; a prefixed step ("gpxdata:lap")
// names an element in the namespace the root declares for that prefix, and nothing when the
// root does not declare it.
class MRExchangeXMLNames
{
public:
    MRExchangeXMLNames() = default;
    // From the reader standing on the root element's start.
    explicit MRExchangeXMLNames(const platform::XMLStreamReader &root);
    // From the root element's declarations (prefix → URI, empty prefix for the default).
    explicit MRExchangeXMLNames(const QHash<QString, QString> &rootNamespaces);
    // For reading one element (or other node) of a parsed document: as the document's root
    // element declares them, wherever the node sits.
    static MRExchangeXMLNames forElement(const platform::XMLNode &element);

    // Whether the element the reader stands on is named by the step.
    bool matches(const platform::XMLStreamReader &reader, QStringView step) const;
    // What is left of matching a step without prefix, in ASCII, once the element's local name
    // is known to be its bytes: whether the element is in the namespace such steps name.
    bool isInUnprefixedNamespace(const platform::XMLStreamReader &reader) const
    {
        return reader.namespaceURIUtf8() == _unprefixedNamespace;
    }

    // Whether the UTF-8 name is the name, as the reader gives names and code writes them.
    static bool isName(QByteArrayView utf8, QStringView name);
    // Whether the bytes are the name written in code, compared in place: the readers try a
    // handful of names on every element of a long recording.
    template <std::size_t N>
    static bool isBytes(QByteArrayView bytes, const char (&name)[N])
    {
        if (bytes.size() != qsizetype(N - 1))
            return false;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (bytes[qsizetype(i)] != name[i])
                return false;
        return true;
    }
    // Whether the bytes end with the other bytes.
    static bool endsWithBytes(QByteArrayView bytes, QByteArrayView end)
    {
        if (end.size() > bytes.size())
            return false;
        const qsizetype offset = bytes.size() - end.size();
        for (qsizetype i = 0; i < end.size(); ++i)
            if (bytes[offset + i] != end[i])
                return false;
        return true;
    }
    // Whether the element the reader stands on has the qualified name, prefix included.
    static bool isQualifiedName(const platform::XMLStreamReader &reader, QStringView name);
    // The namespace the root declares for the prefix, as UTF-8; nullptr when it declares none.
    const QByteArray *namespaceOfPrefix(QStringView prefix) const;

private:
    void declare(const QString &prefix, const QString &namespaceURI);
    // The match of names beyond ASCII: the step split at its first colon, the names compared
    // as strings.
    bool matchesSplitting(const platform::XMLStreamReader &reader, QStringView step) const;

    // As UTF-8, compared with the reader's names without building strings; a root declares a
    // handful of prefixes at most.
    struct Prefix
    {
        QString prefix;
        QByteArray namespaceURI;
    };
    QByteArray _unprefixedNamespace;
    QList<Prefix> _prefixes;
};
