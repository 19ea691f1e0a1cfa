#include "MRExchangeXMLNames.h"

MRExchangeXMLNames::MRExchangeXMLNames(const platform::XMLStreamReader &root)
{
    for (const auto &declaration : root.namespaceDeclarations()) {
        if (declaration.prefix.isEmpty())
            _unprefixedNamespace = declaration.namespaceURI;
        else
            _prefixes.insert(declaration.prefix, declaration.namespaceURI);
    }
}

bool MRExchangeXMLNames::matches(const platform::XMLStreamReader &reader, QStringView step) const
{
    const qsizetype colon = step.indexOf(u':');
    if (colon < 0)
        return reader.namespaceURI() == _unprefixedNamespace && reader.localName() == step;
    const auto declared = _prefixes.constFind(step.left(colon).toString());
    return declared != _prefixes.cend() && reader.namespaceURI() == *declared
           && reader.localName() == step.mid(colon + 1);
}

MRExchangeXMLNames::MRExchangeXMLNames(const QHash<QString, QString> &rootNamespaces)
{
    for (auto it = rootNamespaces.cbegin(); it != rootNamespaces.cend(); ++it) {
        if (it.key().isEmpty())
            _unprefixedNamespace = it.value();
        else
            _prefixes.insert(it.key(), it.value());
    }
}

MRExchangeXMLNames MRExchangeXMLNames::forElement(const platform::XMLNode &element)
{
    platform::XMLNode root = element;
    while (!root.parent().isNull() && root.parent().kind() == platform::XMLNode::Kind::Element)
        root = root.parent();
    return MRExchangeXMLNames(root.toElement().namespaces());
}
