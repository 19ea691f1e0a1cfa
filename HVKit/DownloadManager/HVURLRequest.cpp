/*
 * Holds the parts of a web request and turns them into GET text, POST body, signature and
 * comparison key. Parameter values sit in a hash and their order in a list; the text builders walk
 * the list and skip keys that have no value. The signature is cached under a mutex that guards
 * that text alone, not the other fields, and setting a parameter drops it. For GET the parameters
 * go into the URL, for POST into the body.
 */
#include "HVURLRequest.h"

#include "HVDebug.h"
#include "HVDownloadRedaction.h"
#include "String+Crypto.h"
#include "String+URLEncoding.h"

#include <QDir>

std::shared_ptr<HVURLRequest> HVURLRequest::requestWithURLString(const QString &urlString)
{
    return makeRequestWithURLString<HVURLRequest>(urlString);
}

std::shared_ptr<HVURLRequest> HVURLRequest::requestWithURL(const QUrl &url)
{
    // The fully encoded form is taken because url() later parses the text in strict mode, which
    // rejects characters such as a raw space.
    return requestWithURLString(url.toString(QUrl::FullyEncoded));
}

void HVURLRequest::initWithURLString(const QString &urlString)
{
    hvdebug::compareIntegers(urlString.length(), 0, std::greater<long long>(), "urlString.length", ">", "0",
                             HV_CHECK_SITE(false));
    _method = HVURLRequestMethodGET;
    _urlString = urlString;
    ensureSignature();
}

void HVURLRequest::initWithRequest(const HVURLRequest &other)
{
    _method = other._method;
    _urlString = other._urlString;
    _referrer = other._referrer;
    _downloadPath = other._downloadPath;
    _group = other._group;
    _parameters = other._parameters;
    _parameterKeys = other._parameterKeys;
    _body = other._body;
    _bodyContentType = other._bodyContentType;
    // Read before this object's own lock is taken, so the two mutexes are never held together and
    // no lock order is needed.
    const QString signature = other.signature();
    std::lock_guard guard(_signatureMutex);
    _signature = signature;
}

void HVURLRequest::setObjectForKeyedSubscript(const QVariant &value, const QString &key)
{
    if (!HVEnsureParameterNotNil(key))
        return;
    {
        // The cached text covers the parameters, so it is dropped here and the next signature()
        // call computes it again. A refused key has already returned and leaves the cache as it
        // was.
        std::lock_guard guard(_signatureMutex);
        _signature.clear();
    }
    if (!_parameterKeys.contains(key))
        _parameterKeys.append(key);
    if (!HVEnsureParameterNotNil(value))
        return;
    _parameters.insert(key, value);
}

QVariant HVURLRequest::objectForKeyedSubscript(const QString &key) const
{
    return _parameters.value(key);
}

void HVURLRequest::enumerateParametersUsingBlock(const ParameterBlock &block) const
{
    bool stop = false;
    for (const QString &key : _parameterKeys) {
        // A key without a stored value is still reported, with an invalid QVariant.
        block(key, _parameters.value(key), &stop);
        if (stop)
            break;
    }
}

QString HVURLRequest::valueDescription(const QVariant &value)
{
    // Numbers describe themselves as the platform's numbers do: booleans as 1 and 0.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

QString HVURLRequest::parametersAsGETString() const
{
    if (_parameterKeys.isEmpty())
        return QString();
    QStringList pieces;
    // A key whose value was set to nil has its place in the order but nothing to send.
    for (const QString &key : _parameterKeys) {
        const auto found = _parameters.constFind(key);
        if (found == _parameters.cend())
            continue;
        // Only the value is encoded; the key goes in as it stands. With a = 1 and b = true the
        // result is "a=1&b=1".
        pieces.append(key + u'=' + URLEncoding::stringByEncodedURLString(valueDescription(found.value())));
    }
    return pieces.join(u'&');
}

void HVURLRequest::setHTTPBody(const QByteArray &body, const QString &contentType)
{
    _body = body;
    _bodyContentType = body.isNull() ? QString() : contentType;
}

QByteArray HVURLRequest::HTTPostBody() const
{
    // The test is for null, not empty: an empty body given to setHTTPBody() is still sent in place
    // of the parameters.
    if (!_body.isNull())
        return _body;
    QStringList pieces;
    for (const QString &key : _parameterKeys) {
        const auto found = _parameters.constFind(key);
        if (found == _parameters.cend())
            continue;
        pieces.append(key + u'=' + valueDescription(found.value()));
    }
    QByteArray body = pieces.join(u'&').toUtf8();
    // Without pieces the joined text may convert to a null array; the literal makes it empty but
    // not null, as callers are promised.
    if (body.isNull())
        body = QByteArray("");
    return body;
}

QString HVURLRequest::HTTPMethod() const
{
    switch (_method) {
    case HVURLRequestMethodGET:
        return QStringLiteral("GET");
    case HVURLRequestMethodPOST:
        return QStringLiteral("POST");
    default:
        return QString();
    }
}

QString HVURLRequest::finalURLString() const
{
    QString text = _urlString;
    if (_method == HVURLRequestMethodGET) {
        const QString query = parametersAsGETString();
        // The query is also empty when no key has a value, and then no lone "?" is added.
        if (!query.isEmpty())
            text += u'?' + query;
    }
    return text;
}

QUrl HVURLRequest::url() const
{
    ensureSignature();
    const QUrl url(finalURLString(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString HVURLRequest::signature() const
{
    // Must come before the lock: ensureSignature() takes the same mutex, which is not recursive,
    // so calling it with the lock held would deadlock.
    ensureSignature();
    std::lock_guard guard(_signatureMutex);
    return _signature;
}

void HVURLRequest::ensureSignature() const
{
    {
        std::lock_guard guard(_signatureMutex);
        if (!_signature.isEmpty())
            return;
    }
    // Computed with the mutex free. Two readers may both get here, but from unchanged fields they
    // compute the same text, so the second store does no harm.
    const QString signature = computeSignature();
    std::lock_guard guard(_signatureMutex);
    _signature = signature;
}

QString HVURLRequest::computeSignature() const
{
    hvdebug::checkNil(_urlString, false, "self.urlString", "", HV_CHECK_SITE(false));
    QString text;
    if (_method == HVURLRequestMethodGET)
        text = QStringLiteral("GET ");
    else if (_method == HVURLRequestMethodPOST)
        text = QStringLiteral("POST ");
    text += _urlString;
    // POST requests hash their parameters in the GET form too, with no "?" in between.
    const QString query = parametersAsGETString();
    if (!query.isEmpty())
        text += query;
    return Crypto::stringForHash(text);
}

QString HVURLRequest::requestKey() const
{
    // Built in one allocation: every request handed to the download manager makes one, memory
    // hits included.
    QString method = HTTPMethod();
    // Other method values have no name, so the number keeps them apart: method 2 gives "#2".
    if (method.isNull())
        method = u'#' + QString::number(_method);
    const QString url = finalURLString();
    const QString body = _method != HVURLRequestMethodGET ? QString::fromUtf8(HTTPostBody()) : QString();
    QString key;
    // Up to three pieces each need at most 20 digits and a colon, hence 3 * 21, plus three
    // separating spaces.
    key.reserve(method.size() + url.size() + body.size() + _referrer.size() + 3 * 21 + 3);
    const auto appendPiece = [&key](const QString &text) {
        char16_t digits[20];
        int count = 0;
        // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1 and
        // written "120". The count == 0 test makes an empty text give "0". Twenty places hold the
        // largest 64-bit number.
        for (auto length = std::uint64_t(text.size()); count == 0 || length > 0; length /= 10)
            digits[count++] = char16_t(u'0' + length % 10);
        while (count > 0)
            key += QChar(digits[--count]);
        key += u':';
        key += text;
    };
    key += method;
    key += u' ';
    appendPiece(url);
    if (_method != HVURLRequestMethodGET) {
        key += u' ';
        appendPiece(body);
    }
    key += u' ';
    appendPiece(_referrer);
    return key;
}

QString HVURLRequest::description() const
{
    QString text = platform::Object::description() + QStringLiteral("\n    ");
    if (_method == HVURLRequestMethodGET)
        text += QStringLiteral("GET ");
    else if (_method == HVURLRequestMethodPOST)
        text += QStringLiteral("POST ");
    text += _urlString;
    const QString query = parametersAsGETString();
    if (!query.isEmpty())
        text += u'?' + query;
    // Redaction runs last, over the finished text, so it covers credentials in the URL text as
    // well as in the parameters.
    return HVDownloadRedaction::redactedText(text);
}

bool HVURLRequest::isSafeDownloadPath(const QString &path)
{
    // A zero character is refused because system calls end a path there and would act on a shorter
    // one.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    // The normal form has no "." or ".." parts and no doubled or trailing separators.
    return QDir::cleanPath(path) == path && !path.split(u'/').contains(QStringLiteral(".."));
}
