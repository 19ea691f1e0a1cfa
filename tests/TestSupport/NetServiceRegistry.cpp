/*
 * Keeps the published services in an in-memory list and answers searches, resolutions and
 * publications from it, each through an operation object that its caller owns. Handlers never run
 * inside the call that causes them: an operation queues them on a QObject made on the thread that
 * started it, so that thread needs a running event loop. Destroying an operation silences its
 * queued calls; a search also leaves the list of browsers, and a publication withdraws its entry.
 * One non-recursive mutex covers the registry's state, so code holding it must not call a method
 * that locks it again.
 */
#include "NetServiceRegistry.h"

#include <QObject>

#include <optional>

namespace platform {

// A search: told of the entries of its type and domain on its own thread's event loop.
class NetServiceRegistry::Browse : public NetServiceDiscovery::Operation
{
public:
    Browse(std::shared_ptr<NetServiceRegistry> registry, QString type, QString domain, FoundHandler found, FailedHandler failed)
        : _registry(std::move(registry)),
          _type(std::move(type)),
          _domain(std::move(domain)),
          _found(std::move(found)),
          _failed(std::move(failed)),
          _context(std::make_unique<QObject>())
    {
    }

    ~Browse() override
    {
        *_alive = false;
        // The registry is held weakly and may already be gone. While it exists, this pointer has
        // to leave _browses under the lock, or a later publishEntry would call tell on a destroyed
        // object.
        if (const auto registry = _registry.lock()) {
            std::lock_guard lock(registry->_mutex);
            registry->_browses.removeAll(this);
        }
        // The event loop deletes the context later, because this destructor may run inside a call
        // that the context is still delivering.
        _context.release()->deleteLater();
    }

    bool matches(const Entry &entry) const { return sameName(entry.type, _type) && sameName(entry.domain, _domain); }

    // The registry calls this with its mutex held. Since the handler is only queued, it runs
    // without the mutex and can call the registry itself.
    void tell(const Entry &entry, bool added, bool moreComing)
    {
        later([this, entry, added, moreComing] {
            if (_found)
                _found(entry.name, entry.type, entry.domain, added, moreComing);
        });
    }

    void fail(qint64 code)
    {
        later([this, code] {
            if (_failed)
                _failed(NetServicesError::dictionary(code));
        });
    }

private:
    void later(std::function<void()> work)
    {
        // The queued call shares ownership of the flag because it can outlive the Browse, while
        // work holds a bare pointer to it; the flag is therefore read first. It is a plain bool,
        // so the operation has to be destroyed on the context's thread.
        QMetaObject::invokeMethod(
            _context.get(),
            [alive = _alive, work = std::move(work)] {
                if (*alive)
                    work();
            },
            Qt::QueuedConnection);
    }

    std::weak_ptr<NetServiceRegistry> _registry;
    QString _type;
    QString _domain;
    FoundHandler _found;
    FailedHandler _failed;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _context;
};

// A resolution: answers the entry's host and port on the next turn of the event loop, or never
// when the entry has no host; fails with NotFoundError for a name nobody published.
class NetServiceRegistry::Resolve : public NetServiceDiscovery::Operation
{
public:
    Resolve(const std::optional<Entry> &entry, ResolvedHandler resolved, FailedHandler failed)
        : _context(std::make_unique<QObject>())
    {
        if (entry && entry->hostName.isEmpty())
            return;
        QMetaObject::invokeMethod(
            _context.get(),
            [alive = _alive, entry, resolved = std::move(resolved), failed = std::move(failed)] {
                if (!*alive)
                    return;
                if (entry && resolved)
                    resolved(entry->hostName, entry->port);
                else if (!entry && failed)
                    failed(NetServicesError::dictionary(NetServicesError::NotFoundError));
            },
            Qt::QueuedConnection);
    }

    ~Resolve() override
    {
        *_alive = false;
        _context.release()->deleteLater();
    }

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _context;
};

// A service published through the operation interface: in the registry while the operation lives.
class NetServiceRegistry::Publication : public NetServiceDiscovery::Operation
{
public:
    Publication(std::shared_ptr<NetServiceRegistry> registry, Entry entry, PublishedHandler published)
        : _registry(registry), _entry(std::move(entry)), _context(std::make_unique<QObject>())
    {
        // Takes the registry's mutex, so the caller must not hold it. Browsers are told before the
        // published call is queued, so one on the same thread hears of the service first.
        registry->publishEntry(_entry);
        QMetaObject::invokeMethod(
            _context.get(),
            [alive = _alive, name = _entry.name, published = std::move(published)] {
                if (*alive && published)
                    published(name);
            },
            Qt::QueuedConnection);
    }

    ~Publication() override
    {
        *_alive = false;
        if (const auto registry = _registry.lock())
            registry->unpublish(_entry.name, _entry.type, _entry.domain);
        _context.release()->deleteLater();
    }

private:
    std::weak_ptr<NetServiceRegistry> _registry;
    Entry _entry;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _context;
};

NetServiceRegistry::~NetServiceRegistry() = default;

bool NetServiceRegistry::sameName(const QString &a, const QString &b)
{
    // Drops every closing dot, so "local." and "LOCAL" compare equal. Service names are not
    // compared this way: they must match exactly.
    auto bare = [](QString text) {
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    };
    return bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
}

void NetServiceRegistry::publish(const Entry &entry)
{
    publishEntry(entry);
}

void NetServiceRegistry::publishEntry(const Entry &entry)
{
    // Adding the entry and telling the browsers under one lock means a search starting meanwhile
    // reports the entry once, either from _entries or from here.
    std::lock_guard lock(_mutex);
    _entries.append(entry);
    for (Browse *browse : std::as_const(_browses))
        if (browse->matches(entry))
            browse->tell(entry, true, false);
}

void NetServiceRegistry::unpublish(const QString &name, const QString &type, const QString &domain)
{
    std::lock_guard lock(_mutex);
    // Goes backwards so that a removal does not shift the indexes still to be visited; duplicates
    // are all removed, each with its own notice.
    for (qsizetype i = _entries.size() - 1; i >= 0; --i) {
        // A copy, because the entry is still needed after removeAt.
        const Entry entry = _entries.at(i);
        if (entry.name != name || !sameName(entry.type, type) || !sameName(entry.domain, domain))
            continue;
        _entries.removeAt(i);
        for (Browse *browse : std::as_const(_browses))
            if (browse->matches(entry))
                browse->tell(entry, false, false);
    }
}

void NetServiceRegistry::setSearchFailure(qint64 code)
{
    std::lock_guard lock(_mutex);
    _searchFailure = code;
}

void NetServiceRegistry::setPublishFailure(qint64 code)
{
    std::lock_guard lock(_mutex);
    _publishFailure = code;
}

void NetServiceRegistry::setPublishedHostName(const QString &hostName)
{
    std::lock_guard lock(_mutex);
    _publishedHostName = hostName;
}

NetServiceDiscovery::OperationPtr NetServiceRegistry::publish(const QString &name, const QString &type,
                                                              const QString &domain, quint16 port,
                                                              PublishedHandler published, FailedHandler,
                                                              QVariantMap *startError)
{
    Entry entry{name, type, domain, QString(), port};
    {
        // The lock ends with this block, since Publication's constructor locks the same mutex
        // through publishEntry.
        std::lock_guard lock(_mutex);
        if (_publishFailure != 0) {
            if (startError)
                *startError = NetServicesError::dictionary(_publishFailure);
            return nullptr;
        }
        entry.hostName = _publishedHostName;
    }
    // shared_from_this needs a registry owned by a shared_ptr; otherwise it throws.
    return std::make_unique<Publication>(shared_from_this(), entry, std::move(published));
}

NetServiceDiscovery::OperationPtr NetServiceRegistry::browse(const QString &type, const QString &domain, FoundHandler found,
                                                             FailedHandler failed)
{
    auto browse = std::make_unique<Browse>(shared_from_this(), type, domain, std::move(found), std::move(failed));
    // Declared after browse, so that on an exception the mutex is released before Browse's
    // destructor locks it.
    std::lock_guard lock(_mutex);
    if (_searchFailure != 0) {
        // A refused search is not added to _browses, so it hears of no services even if the code
        // is later reset to 0.
        browse->fail(_searchFailure);
        return browse;
    }
    QList<Entry> matching;
    for (const Entry &entry : std::as_const(_entries))
        if (browse->matches(entry))
            matching.append(entry);
    // With three matches moreComing is true, true, false; with none, nothing is told.
    for (qsizetype i = 0; i < matching.size(); ++i)
        browse->tell(matching.at(i), true, i + 1 < matching.size());
    _browses.append(browse.get());
    return browse;
}

NetServiceDiscovery::OperationPtr NetServiceRegistry::resolve(const QString &name, const QString &type, const QString &domain,
                                                              ResolvedHandler resolved, FailedHandler failed)
{
    std::optional<Entry> found;
    {
        std::lock_guard lock(_mutex);
        // There is no early exit, so among duplicates the one published last wins.
        for (const Entry &entry : std::as_const(_entries))
            if (entry.name == name && sameName(entry.type, type) && sameName(entry.domain, domain))
                found = entry;
    }
    return std::make_unique<Resolve>(found, std::move(resolved), std::move(failed));
}

} // namespace platform
