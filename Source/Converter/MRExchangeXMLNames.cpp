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
    // Most steps tried are not the element's: a step ends with its local name, so a last
    // character other than the name's rules it out at once.
    const QByteArrayView localName = reader.localNameUtf8();
    if (!localName.isEmpty() && !step.isEmpty() && static_cast<unsigned char>(localName.back()) < 0x80
        && step.back().unicode() < 0x80 && char16_t(localName.back()) != step.back().unicode())
        return false;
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
