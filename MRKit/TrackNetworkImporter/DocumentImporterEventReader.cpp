#include "DocumentImporterEventReader.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <cmath>

using platform::XMLStreamReader;

DocumentImporterEventReader::DocumentImporterEventReader(const QByteArray &data)
    : _reader(std::make_unique<XMLStreamReader>(data))
{
    _reader->setTextLimit(MaximumTextLength);
}

DocumentImporterEventReader::DocumentImporterEventReader(const platform::XMLNode &node)
    : _reader(std::make_unique<XMLStreamReader>(node))
    , _namespaces(namespacesOfDocumentOf(node))
    , _walksTree(true)
{
    _reader->setTextLimit(MaximumTextLength);
}

DocumentImporterEventReader::~DocumentImporterEventReader() = default;

DocumentImporterEventReader::Namespaces DocumentImporterEventReader::namespacesOfDocumentOf(const platform::XMLNode &node)
{
    const platform::XMLElement root = node.rootElement();
    Namespaces namespaces;
    if (!root)
        return namespaces;
    const QHash<QString, QString> declared = root.namespaces();
    for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
        if (it.key().isEmpty())
            namespaces.defaultURI = it.value().toUtf8();
        else
            namespaces.prefixed.append({it.key().toUtf8(), it.value().toUtf8()});
    }
    return namespaces;
}

bool DocumentImporterEventReader::toFirstElement()
{
    if (!_reader->readToStartElement())
        return false;
    _hadElement = true;
    if (!_walksTree) {
        for (const XMLStreamReader::NamespaceDeclaration &declaration : _reader->namespaceDeclarations()) {
            if (declaration.prefix.isEmpty())
                _namespaces.defaultURI = declaration.namespaceURI.toUtf8();
            else
                _namespaces.prefixed.append({declaration.prefix.toUtf8(), declaration.namespaceURI.toUtf8()});
        }
    }
    return true;
}

bool DocumentImporterEventReader::toNextChild(int depth)
{
    while (!_reader->atEnd()) {
        _reader->readNext();
        if (_reader->isEndElement() && _reader->depth() == depth)
            return false;
        if (!_reader->isStartElement())
            continue;
        if (_reader->depth() == depth + 1)
            return true;
        // Below a child the caller did not read.
        _reader->skipCurrentElement();
    }
    return false;
}

bool DocumentImporterEventReader::readToEnd()
{
    while (!_reader->atEnd())
        _reader->readNext();
    return !failed() && _hadElement;
}

bool DocumentImporterEventReader::isStep(QByteArrayView localName) const
{
    if (_reader->localNameUtf8() != localName)
        return false;
    const QByteArrayView namespaceURI = _reader->namespaceURIUtf8();
    // In no namespace (and written without a prefix: an undeclared prefix stays part of the
    // name), or in the root's default namespace under any prefix.
    if (namespaceURI.isEmpty())
        return _reader->prefixUtf8().isEmpty();
    return namespaceURI == QByteArrayView(_namespaces.defaultURI);
}

bool DocumentImporterEventReader::isPrefixedStep(QByteArrayView prefix, QByteArrayView localName) const
{
    if (_reader->localNameUtf8() != localName)
        return false;
    const QByteArrayView namespaceURI = _reader->namespaceURIUtf8();
    if (namespaceURI.isEmpty())
        return false;
    // A prefix the root does not declare makes the query fail: nothing matches.
    for (const auto &[declaredPrefix, declaredURI] : _namespaces.prefixed)
        if (declaredPrefix == prefix)
            return namespaceURI == QByteArrayView(declaredURI);
    return false;
}

bool DocumentImporterEventReader::isQualifiedName(QByteArrayView name) const
{
    const QByteArrayView prefix = _reader->prefixUtf8();
    if (prefix.isEmpty())
        return _reader->localNameUtf8() == name;
    return name.size() == prefix.size() + 1 + _reader->localNameUtf8().size() && name.startsWith(prefix)
           && name[prefix.size()] == ':' && name.sliced(prefix.size() + 1) == _reader->localNameUtf8();
}

QString DocumentImporterEventReader::readText()
{
    const QString text = _reader->readElementText().trimmed();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString DocumentImporterEventReader::readWholeText()
{
    _reader->setTextLimit(-1);
    const QString text = readText();
    _reader->setTextLimit(MaximumTextLength);
    return text;
}

platform::Error DocumentImporterEventReader::error() const
{
    if (_reader->hasError())
        return _reader->error();
    if (!_hadElement && !_walksTree)
        return platform::Error::withDescription(platform::XMLDocument::ErrorDomain, -1,
                                                QStringLiteral("The document has no root element."));
    return {};
}

std::optional<double> DocumentImporterEventReader::numberOfText(QStringView text)
{
    bool ok = false;
    const double value = platform::Scanner::doubleValueOfUtf8(text.toUtf8(), &ok);
    // Infinities and NaN are no numbers a track file can mean.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
