#include "MRExchangeXMLNames.h"

MRExchangeXMLNames::MRExchangeXMLNames(const platform::XMLStreamReader &root)
{
    for (const auto &declaration : root.namespaceDeclarations())
        declare(declaration.prefix, declaration.namespaceURI);
}

MRExchangeXMLNames::MRExchangeXMLNames(const QHash<QString, QString> &rootNamespaces)
{
    for (auto it = rootNamespaces.cbegin(); it != rootNamespaces.cend(); ++it)
        declare(it.key(), it.value());
}

void MRExchangeXMLNames::declare(const QString &prefix, const QString &namespaceURI)
{
    if (prefix.isEmpty()) {
        _unprefixedNamespace = namespaceURI.toUtf8();
        return;
    }
    for (Prefix &declared : _prefixes) {
        if (declared.prefix == prefix) {
            declared.namespaceURI = namespaceURI.toUtf8();
            return;
        }
    }
    _prefixes.append({prefix, namespaceURI.toUtf8()});
}

const QByteArray *MRExchangeXMLNames::namespaceOfPrefix(QStringView prefix) const
{
    for (const Prefix &declared : _prefixes)
        if (declared.prefix == prefix)
            return &declared.namespaceURI;
    return nullptr;
}

bool MRExchangeXMLNames::isName(QByteArrayView utf8, QStringView name)
{
    // Bytes of UTF-8 are never fewer than the characters they encode.
    if (utf8.size() < name.size())
        return false;
    // Names in code are ASCII; UTF-8 bytes beyond ASCII never equal such a character.
    for (const QChar c : name)
        if (c.unicode() >= 0x80)
            return QString::fromUtf8(utf8) == name;
    if (utf8.size() != name.size())
        return false;
    for (qsizetype i = 0; i < utf8.size(); ++i)
        if (char16_t(static_cast<unsigned char>(utf8[i])) != name[i].unicode())
            return false;
    return true;
}

bool MRExchangeXMLNames::isQualifiedName(const platform::XMLStreamReader &reader, QStringView name)
{
    const QByteArrayView prefix = reader.prefixUtf8();
    if (prefix.isEmpty())
        return isName(reader.localNameUtf8(), name);
    // The colon is found by position, which holds for names in ASCII only.
    for (const QChar c : name)
        if (c.unicode() >= 0x80)
            return reader.name() == name;
    return name.size() > prefix.size() && name[prefix.size()] == u':' && isName(prefix, name.first(prefix.size()))
           && isName(reader.localNameUtf8(), name.sliced(prefix.size() + 1));
}

bool MRExchangeXMLNames::matches(const platform::XMLStreamReader &reader, QStringView step) const
{
    // A step ends with the local name it names, after its prefix and a colon when it has one:
    // the bytes of the element's local name are compared with the step's end at once, and
    // most steps tried fail there. Names beyond ASCII take the long way.
    const QByteArrayView localName = reader.localNameUtf8();
    const qsizetype length = localName.size();
    if (length > step.size()) {
        // Only a step beyond ASCII can be written with fewer characters than the name's bytes:
        // against a step in ASCII, the bytes of its local name must be those of its end.
        bool asciiStep = true;
        for (const QChar c : step)
            asciiStep = asciiStep && c.unicode() < 0x80;
        return !asciiStep && matchesSplitting(reader, step);
    }
    const QStringView end = step.sliced(step.size() - length);
    for (qsizetype i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(localName[i]);
        // Bytes beyond ASCII are pieces of characters, and a colon in the element's name
        // (of a prefix nobody declared) moves the split: both take the long way.
        if (byte >= 0x80 || end[i].unicode() >= 0x80 || byte == ':')
            return matchesSplitting(reader, step);
        if (byte != end[i].unicode()) {
            // Characters beyond ASCII further on would shift the step's end against the bytes.
            for (qsizetype j = i + 1; j < length; ++j)
                if (static_cast<unsigned char>(localName[j]) >= 0x80)
                    return matchesSplitting(reader, step);
            return false;
        }
    }
    if (length == step.size())
        return reader.namespaceURIUtf8() == _unprefixedNamespace;
    if (step[step.size() - length - 1] != u':')
        return false;
    const QStringView prefix = step.first(step.size() - length - 1);
    for (const Prefix &declared : _prefixes)
        if (declared.prefix == prefix)
            return reader.namespaceURIUtf8() == declared.namespaceURI;
    return false;
}

bool MRExchangeXMLNames::matchesSplitting(const platform::XMLStreamReader &reader, QStringView step) const
{
    const qsizetype colon = step.indexOf(u':');
    if (colon < 0)
        return isName(reader.localNameUtf8(), step) && reader.namespaceURIUtf8() == _unprefixedNamespace;
    if (!isName(reader.localNameUtf8(), step.sliced(colon + 1)))
        return false;
    const QStringView prefix = step.first(colon);
    for (const Prefix &declared : _prefixes)
        if (declared.prefix == prefix)
            return reader.namespaceURIUtf8() == declared.namespaceURI;
    return false;
}

MRExchangeXMLNames MRExchangeXMLNames::forElement(const platform::XMLNode &element)
{
    platform::XMLNode root = element;
    while (!root.parent().isNull() && root.parent().kind() == platform::XMLNode::Kind::Element)
        root = root.parent();
    return MRExchangeXMLNames(root.toElement().namespaces());
}
