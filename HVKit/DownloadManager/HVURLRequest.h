#pragma once

#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

enum HVURLRequestMethod : std::int32_t {
    HVURLRequestMethodGET = 0,
    HVURLRequestMethodPOST = 1,
};

// One web request before it is handed to the download manager: URL text, method, parameters in
// the order they were first set, referrer, the file the result is kept in and a group name for
// cancelling related requests together. It makes the final URL, the POST body and a short
// signature text (a djb2 hash) that names cache files and shows in logs.
//
// Built by one owner on one thread and then only read; the download manager copies it and never
// changes the caller's object.
class HVURLRequest : public platform::Object
{
public:
    using ParameterBlock = std::function<void(const QString &key, const QVariant &value, bool *stop)>;

    HVURLRequest() = default;

    // A GET request for the text, its signature computed at once. The text must not be empty.
    static std::shared_ptr<HVURLRequest> requestWithURLString(const QString &urlString);
    static std::shared_ptr<HVURLRequest> requestWithURL(const QUrl &url);

    // Stores the value under the key; a key set again keeps its place. A nil value is not
    // stored, but its key takes its place in the order; a null key is refused.
    void setObjectForKeyedSubscript(const QVariant &value, const QString &key);
    QVariant objectForKeyedSubscript(const QString &key) const;
    // Each key in the order of its first setting, with its current value, until stop is set.
    void enumerateParametersUsingBlock(const ParameterBlock &block) const;

    // "key=value" pieces joined by "&", values percent-encoded; a null string without parameters.
    QString parametersAsGETString() const;
    // The body given by setHTTPBody when there is one; else "key=value" pieces joined by "&" as
    // they are (no encoding), in UTF-8; empty, not null, without parameters.
    QByteArray HTTPostBody() const;
    // A body sent as it stands, with its content type, in place of the parameters (a multipart
    // form); a null body gives the parameters back their place.
    void setHTTPBody(const QByteArray &body, const QString &contentType);
    // The content type of the body given by setHTTPBody; a null string otherwise.
    const QString &HTTPBodyContentType() const { return _bodyContentType; }
    // "GET", "POST", or a null string for other method values.
    QString HTTPMethod() const;
    // The URL text, for GET followed by "?" and the parameters; invalid when it cannot be parsed.
    QUrl url() const;
    // The URL text the request asks for (url() before parsing).
    QString finalURLString() const;

    // The djb2 signature of method, URL text and parameters; see ensureSignature().
    virtual QString signature() const;

    // The whole request as one text, for telling requests apart exactly: method, final URL text,
    // POST body and referrer, each prefixed with its length so that no two different requests
    // give the same text. Unlike the signature it never collides; it is kept in memory only
    // (it holds the request's keys and tokens).
    QString requestKey() const;

    // The root description, then the method and the URL with its GET string; the values of
    // credential parameters are redacted.
    QString description() const override;

    std::int32_t method() const { return _method; }
    void setMethod(std::int32_t method) { _method = method; }
    const QString &referrer() const { return _referrer; }
    void setReferrer(const QString &referrer) { _referrer = referrer; }
    const QString &responseType() const { return _responseType; }
    void setResponseType(const QString &responseType) { _responseType = responseType; }
    const QString &downloadPath() const { return _downloadPath; }
    void setDownloadPath(const QString &downloadPath) { _downloadPath = downloadPath; }
    const QString &group() const { return _group; }
    void setGroup(const QString &group) { _group = group; }
    const QString &urlString() const { return _urlString; }
    void setUrlString(const QString &urlString) { _urlString = urlString; }
    const QStringList &parameterKeys() const { return _parameterKeys; }

    // Whether a download path may be written, moved and deleted by the download manager: an
    // absolute path in its normal form (no "." or ".." parts, no doubled separators).
    static bool isSafeDownloadPath(const QString &path);

protected:
    // A request of the class T for the URL text: method GET, signature computed.
    template<typename T>
    static std::shared_ptr<T> makeRequestWithURLString(const QString &urlString)
    {
        auto request = std::make_shared<T>();
        request->initWithURLString(urlString);
        return request;
    }
    void initWithURLString(const QString &urlString);
    // Takes the other request's URL text, method, parameters, referrer, download path and group,
    // and its signature as it stands, which those fields give again: the copy computes nothing.
    void initWithRequest(const HVURLRequest &other);
    // Computes and caches the signature when none is cached.
    void ensureSignature() const;

private:
    QString computeSignature() const;
    static QString valueDescription(const QVariant &value);

    mutable std::mutex _signatureMutex;
    mutable QString _signature;
    QHash<QString, QVariant> _parameters;
    QStringList _parameterKeys;
    std::int32_t _method = HVURLRequestMethodGET;
    QString _referrer;
    QString _responseType;
    QString _downloadPath;
    QString _group;
    QString _urlString;
    QByteArray _body;
    QString _bodyContentType;
};
