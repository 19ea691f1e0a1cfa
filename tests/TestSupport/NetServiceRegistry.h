#pragma once

#include "Platform/Net/NetServiceDiscovery.h"

#include <QList>

#include <mutex>

namespace platform {

// Service discovery inside the test process, so that a test needs no daemon: services
// are published here by name, type and domain, with the host and port they resolve to. A
// browser hears of every service of its type and domain published before or while it runs; a
// service published without a host never resolves (its resolution runs until it is stopped).
// A registry can also be told to refuse every search, as a missing daemon does.
class NetServiceRegistry : public NetServiceDiscovery, public std::enable_shared_from_this<NetServiceRegistry>
{
public:
    struct Entry
    {
        QString name;
        QString type;
        QString domain;
        QString hostName;
        quint16 port = 0;
    };

    NetServiceRegistry() = default;
    ~NetServiceRegistry() override;

    void publish(const Entry &entry);
    void unpublish(const QString &name, const QString &type, const QString &domain);
    // While not 0, every search fails at once with this code.
    void setSearchFailure(qint64 code);
    // While not 0, every publication fails to start with this code.
    void setPublishFailure(qint64 code);
    // The host that services published through publish() resolve to; "127.0.0.1" unless set.
    void setPublishedHostName(const QString &hostName);

    OperationPtr browse(const QString &type, const QString &domain, FoundHandler found, FailedHandler failed) override;
    OperationPtr resolve(const QString &name, const QString &type, const QString &domain, ResolvedHandler resolved,
                         FailedHandler failed) override;
    OperationPtr publish(const QString &name, const QString &type, const QString &domain, quint16 port,
                         PublishedHandler published, FailedHandler failed, QVariantMap *startError) override;

private:
    class Browse;
    class Resolve;
    class Publication;
    // Types and domains compare as DNS names do: without letter case, with or without the
    // closing ".".
    static bool sameName(const QString &a, const QString &b);
    void publishEntry(const Entry &entry);

    mutable std::mutex _mutex;
    QList<Entry> _entries;
    QList<Browse *> _browses;
    qint64 _searchFailure = 0;
    qint64 _publishFailure = 0;
    QString _publishedHostName = QStringLiteral("127.0.0.1");
};

} // namespace platform
