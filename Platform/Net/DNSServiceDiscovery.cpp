/*
 * Runs browse, resolve and publish requests of the DNS-SD C library and turns its callbacks into
 * the caller's handlers. Each request is an operation object whose address the library holds as
 * callback context. Once started, its socket wakes the event loop, DNSServiceProcessResult reads
 * the answer and calls the matching reply function, and that calls the handler. Handlers may
 * destroy the operation while it is still on the call stack, which is why liveness is tracked
 * apart from the object.
 */
#include "Platform/Net/DNSServiceDiscovery.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <dns_sd.h>

namespace platform {

namespace {

// One request of the library: its reference, the watch on its socket, and the caller's handlers.
// Answers are read from the socket on the calling thread's event loop; a failure found when the
// request starts is delivered from that loop too, so that nothing is called before the caller's
// operation returned.
class DNSServiceOperation : public NetServiceDiscovery::Operation
{
public:
    DNSServiceOperation() : _context(std::make_unique<QObject>()) {}
    // A handler may drop the operation from within the notifier's signal or the context's event:
    // both go later, quietly.
    ~DNSServiceOperation() override
    {
        *_alive = false;
        // Must precede the deallocation, which closes the socket the notifier is watching.
        stopWatching();
        _context->disconnect();
        _context.release()->deleteLater();
        // The lambda copies the reference because the operation itself no longer exists when the
        // timer fires.
        if (_ref && _processing) {
            // Dropped by a handler inside the library's own call: the reference goes after it.
            QTimer::singleShot(0, [ref = _ref] { DNSServiceRefDeallocate(ref); });
        } else if (_ref) {
            DNSServiceRefDeallocate(_ref);
        }
    }

    // Watches the request's socket, or reports the error of a request that could not start.
    void start(DNSServiceErrorType startError)
    {
        if (startError != kDNSServiceErr_NoError || !_ref) {
            // Cleared so that the destructor does not deallocate a reference that was never set
            // up.
            _ref = nullptr;
            // No error but also no reference still counts as a failure, reported as
            // kDNSServiceErr_Unknown.
            failLater(startError == kDNSServiceErr_NoError ? kDNSServiceErr_Unknown : startError);
            return;
        }
        _notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(_ref), QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, _context.get(), [this] {
            // A handler called from inside may drop the operation.
            const std::shared_ptr<bool> alive = _alive;
            _processing = true;
            // Calls the reply functions synchronously, and through them the handlers. If one of
            // them destroyed the operation, only the local copy of the flag may be read
            // afterwards, no member.
            const DNSServiceErrorType error = DNSServiceProcessResult(_ref);
            if (*alive)
                _processing = false;
            if (*alive && error != kDNSServiceErr_NoError)
                fail(error);
        });
    }

    void stopWatching()
    {
        if (!_notifier)
            return;
        _notifier->setEnabled(false);
        _notifier->disconnect();
        // Deleted later because this can run inside the notifier's own activated signal, by way of
        // a reply function that calls fail.
        _notifier.release()->deleteLater();
    }

    // Reports a failure at most once: a reply function may already have reported one when
    // DNSServiceProcessResult returns an error too. The reference stays allocated until the
    // operation is destroyed.
    void fail(DNSServiceErrorType error)
    {
        stopWatching();
        if (failed) {
            // The handler is copied out and the member cleared before the call, since the handler
            // may destroy the operation and the member with it.
            const auto handler = failed;
            failed = nullptr;
            handler(NetServicesError::dictionary(NetServicesError::UnknownError, error));
        }
    }

    // Queues the failure on the event loop. The shared flag is captured by value, so a call that
    // runs after the operation is gone sees false and does nothing.
    void failLater(DNSServiceErrorType error)
    {
        QMetaObject::invokeMethod(
            _context.get(),
            [this, alive = _alive, error] {
                if (*alive)
                    fail(error);
            },
            Qt::QueuedConnection);
    }

    // Filled in by the library through its address, before start is called.
    DNSServiceRef _ref = nullptr;
    NetServiceDiscovery::FoundHandler found;
    NetServiceDiscovery::ResolvedHandler resolved;
    NetServiceDiscovery::FailedHandler failed;
    NetServiceDiscovery::PublishedHandler published;

private:
    // True while DNSServiceProcessResult is on the stack; tells the destructor to postpone the
    // deallocation.
    bool _processing = false;
    // Shared with pending lambdas, so it can still be read after the operation is destroyed.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _context;
    std::unique_ptr<QSocketNotifier> _notifier;
};

// Runs once for each service that appears or goes away, so the found handler stays set. The Add
// flag tells an arrival from a removal, and MoreComing says that further results are already
// waiting.
void DNSSD_API browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType errorCode,
                           const char *serviceName, const char *regtype, const char *replyDomain, void *context)
{
    auto *operation = static_cast<DNSServiceOperation *>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        operation->fail(errorCode);
        return;
    }
    if (operation->found)
        operation->found(QString::fromUtf8(serviceName), QString::fromUtf8(regtype), QString::fromUtf8(replyDomain),
                         flags & kDNSServiceFlagsAdd, flags & kDNSServiceFlagsMoreComing);
}

void DNSSD_API resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType errorCode, const char *,
                            const char *hostTarget, uint16_t port, uint16_t, const unsigned char *, void *context)
{
    auto *operation = static_cast<DNSServiceOperation *>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        operation->fail(errorCode);
        return;
    }
    if (operation->resolved) {
        const auto handler = operation->resolved;
        // Only the first answer is delivered; the library may send more for the same request, and
        // those find no handler.
        operation->resolved = nullptr;
        // The port comes in network byte order: 8080 is 0x1F90, which a little-endian machine
        // would read as 0x901F = 36895 without the conversion.
        handler(QString::fromUtf8(hostTarget), qFromBigEndian(port));
    }
}

// Hands on the name that was really registered, which can differ from the requested one because
// the library renames a service on a conflict.
void DNSSD_API registerReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType errorCode, const char *name, const char *,
                             const char *, void *context)
{
    auto *operation = static_cast<DNSServiceOperation *>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        operation->fail(errorCode);
        return;
    }
    if (operation->published)
        operation->published(QString::fromUtf8(name));
}

} // namespace

DNSServiceDiscovery::DNSServiceDiscovery()
{
    // The compatibility layer warns on standard error at its first use in a process, unless told
    // that the program knows.
    if (!qEnvironmentVariableIsSet("AVAHI_COMPAT_NOWARN"))
        qputenv("AVAHI_COMPAT_NOWARN", "1");
}

DNSServiceDiscovery::~DNSServiceDiscovery() = default;

NetServiceDiscovery::OperationPtr DNSServiceDiscovery::browse(const QString &type, const QString &domain,
                                                              FoundHandler found, FailedHandler failed)
{
    auto operation = std::make_unique<DNSServiceOperation>();
    operation->found = std::move(found);
    operation->failed = std::move(failed);
    const QByteArray typeText = type.toUtf8();
    const QByteArray domainText = domain.toUtf8();
    // Interface index 0 means all interfaces, and a null domain lets the library choose its
    // default domains. The handlers are set before this call, and the operation stays at the same
    // heap address when its pointer is returned.
    const DNSServiceErrorType error = DNSServiceBrowse(&operation->_ref, 0, 0, typeText.constData(),
                                                       domain.isEmpty() ? nullptr : domainText.constData(), browseReply,
                                                       operation.get());
    // A start error does not show in the return value: the caller gets an operation either way,
    // and the failed handler is called later from the event loop.
    operation->start(error);
    return operation;
}

NetServiceDiscovery::OperationPtr DNSServiceDiscovery::resolve(const QString &name, const QString &type,
                                                               const QString &domain, ResolvedHandler resolved,
                                                               FailedHandler failed)
{
    auto operation = std::make_unique<DNSServiceOperation>();
    operation->resolved = std::move(resolved);
    operation->failed = std::move(failed);
    const QByteArray nameText = name.toUtf8();
    const QByteArray typeText = type.toUtf8();
    const QByteArray domainText = domain.toUtf8();
    const DNSServiceErrorType error = DNSServiceResolve(&operation->_ref, 0, 0, nameText.constData(), typeText.constData(),
                                                        domainText.constData(), resolveReply, operation.get());
    operation->start(error);
    return operation;
}

// Unlike browse and resolve, reports a start failure directly, through startError and a null
// return, and the failed handler is not called for it. Errors that come later, such as one in
// registerReply, do go to that handler.
NetServiceDiscovery::OperationPtr DNSServiceDiscovery::publish(const QString &name, const QString &type,
                                                               const QString &domain, quint16 port,
                                                               PublishedHandler published, FailedHandler failed,
                                                               QVariantMap *startError)
{
    auto operation = std::make_unique<DNSServiceOperation>();
    operation->published = std::move(published);
    operation->failed = std::move(failed);
    const QByteArray nameText = name.toUtf8();
    const QByteArray typeText = type.toUtf8();
    const QByteArray domainText = domain.toUtf8();
    // The null host stands for this machine, the port goes out in network byte order, and the
    // service gets no TXT data.
    const DNSServiceErrorType error = DNSServiceRegister(&operation->_ref, 0, 0, nameText.constData(), typeText.constData(),
                                                         domain.isEmpty() ? nullptr : domainText.constData(), nullptr,
                                                         qToBigEndian(port), 0, nullptr, registerReply, operation.get());
    if (error != kDNSServiceErr_NoError || !operation->_ref) {
        // Without a daemon the library says so at once.
        if (startError)
            *startError = NetServicesError::dictionary(NetServicesError::UnknownError,
                                                       error == kDNSServiceErr_NoError ? kDNSServiceErr_Unknown : error);
        operation->_ref = nullptr;
        return nullptr;
    }
    // Reached only with a valid reference and no error, so this just begins watching the socket;
    // the published handler is called from the event loop.
    operation->start(error);
    return operation;
}

} // namespace platform
