// The runner of the route document's developer test cases: finds a case by name and runs it on
// the document the object was made for. The cases themselves are in the MRDocumentTestCases+*.cpp
// files.

#include "MRDocumentTestCases.h"

#include "MyDocument.h"

#include "Converter/WMSService.h"
#include "Converter/WorldMapServicesServer.h"
#include "GeoImage.h"
#include "MRModelController.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include "MRTestCaseSupport.h"

#include <typeinfo>

MRDocumentTestCases::MRDocumentTestCases(const MRRouteDocumentInterfaces &document)
    : _document(document)
{
}

const platform::Object *MRDocumentTestCases::documentObject() const
{
    return _document.document;
}

std::shared_ptr<MRModelController> MRDocumentTestCases::modelController() const
{
    return _document.model->modelController();
}

const QList<MRDocumentTestCases::TestCase> &MRDocumentTestCases::testCases()
{
    static const QList<TestCase> cases = [] {
        QList<TestCase> all;
        all += mapAndServicesTestCases();
        all += exchangeTestCases();
        all += networkEditingTestCases();
        // Test cases are operations of the document, so that the task queue and the class
        // registry reach them by name as they reach any other operation.
        if (const platform::ClassInfo *cls = platform::ClassRegistry::classForType(typeid(MyDocument))) {
            for (const TestCase &testCase : all) {
                const auto run = testCase.run;
                platform::ClassRegistry::addOperation(*cls, testCase.name, [run](platform::Object &object, const QVariantList &) {
                    if (auto *document = dynamic_cast<MyDocument *>(&object))
                        (document->developerTestCases().*run)();
                    return QVariant();
                });
            }
        }
        return all;
    }();
    return cases;
}

void MRDocumentTestCases::runUnitTest(const QString &selector)
{
    if (selector.isNull())
        return;
    const QUrl url = _document.document->fileURL();
    platform::systemLog(QStringLiteral("---- unit test %1 for document %2 ----")
                            .arg(selector, url.isEmpty() ? QStringLiteral("(null)") : url.toString()));
    for (const TestCase &testCase : testCases()) {
        if (testCase.name == selector) {
            (this->*testCase.run)();
            return;
        }
    }
    throw platform::InvalidArgumentException(QStringLiteral("-[%1 %2]: unrecognized selector sent to instance %3")
                                                 .arg(_document.document->className(), selector,
                                                      mrtest::addressText(_document.document)));
}

void MRDocumentTestCases::runTest()
{
    // testCrash raises by construction; the developer sees its exception the way a user would.
    try {
        for (const TestCase &testCase : testCases()) {
            if (testCase.name == QLatin1String("testCrash"))
                (this->*testCase.run)();
        }
    } catch (const platform::Exception &) {
        _document.messages->showAlertWithException(std::current_exception());
    }
}

namespace {

// Some map services answer only browsers; the check asks the way the map view's first loader did.
const QByteArray WMSCheckUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; de-de) AppleWebKit/418.9.1 (KHTML, like Gecko) Safari/419.3");
constexpr double WMSCheckTimeout = 30;
// The image type the check decodes its answers as.
constexpr long WMSCheckImageType = 5;

// The rectangle a service is asked for: its extent around the centre of its area, projected to
// 4000 × 4000 points.
GeoRect wmsCheckRectForService(const WMSService &service)
{
    const GeoRect bounds = service.geoBounds();
    GeoPoint centre = HVZeroGeoPoint;
    if (bounds != HVZeroGeoRect && HVIsValidGeoRect(bounds)) {
        centre.lon = (bounds.botLeft.lon + bounds.topRight.lon) / 2;
        centre.lat = (bounds.botLeft.lat + bounds.topRight.lat) / 2;
    }
    const CGSize extent = service.geoExtend();
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft.lon = centre.lon - extent.width / 2;
    rect.botLeft.lat = centre.lat - extent.height / 2;
    rect.topRight.lon = centre.lon + extent.width / 2;
    rect.topRight.lat = centre.lat + extent.height / 2;
    rect.topRight.x = 4000;
    rect.topRight.y = 4000;
    return rect;
}

// One pass over the services, one request at a time, each answered on the main queue.
struct WMSAvailabilityCheck : std::enable_shared_from_this<WMSAvailabilityCheck>
{
    std::shared_ptr<WorldMapServicesServer> server;
    QList<std::shared_ptr<WMSService>> services;
    qsizetype next = 0;
    QStringList failures;
    std::shared_ptr<platform::URLSession> session;
    std::function<void(const QStringList &)> completion;

    void checkNext()
    {
        if (next >= services.size()) {
            finish();
            return;
        }
        const std::shared_ptr<WMSService> service = services.at(next++);
        const GeoRect rect = wmsCheckRectForService(*service);
        const QUrl url = server->requestURLForWMSService(service, rect);
        platform::URLRequest request(url, WMSCheckTimeout);
        request.setValueForHTTPHeaderField(WMSCheckUserAgent, QByteArrayLiteral("user-agent"));
        const auto self = shared_from_this();
        session->dataTask(request, [self, service, rect, url](const QByteArray &data,
                                                             const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                             const platform::Error &error) {
                   self->answered(*service, rect, url, data, response ? response->statusCode : 0, error);
               })
            ->resume();
    }

    void answered(const WMSService &service, const GeoRect &rect, const QUrl &url, const QByteArray &data,
                  int statusCode, const platform::Error &error)
    {
        bool success = false;
        if (error.isNull() && data.size() > 99 && statusCode != 404) {
            success = GeoImage::geoImageWithData(data, WMSCheckImageType, rect) != nullptr;
            if (!success)
                platform::systemLog(QString::fromUtf8(data));
        }
        if (success) {
            platform::systemLog(QStringLiteral("success: %1 statucCode: %2").arg(service.name()).arg(statusCode));
        } else {
            platform::systemLog(QStringLiteral("# failed: %1, statusCode: %2 %3\n%4")
                                    .arg(service.name())
                                    .arg(statusCode)
                                    .arg(error.isNull() ? QStringLiteral("(null)") : error.localizedDescription(),
                                         url.toString()));
            platform::systemLog(QStringLiteral("# ----"));
            failures.append(service.name() + QLatin1Char('\n'));
        }
        checkNext();
    }

    void finish()
    {
        platform::systemLog(QStringLiteral("-- testWMSServices finished."));
        QStringList names;
        for (const QString &line : failures)
            names.append(line.trimmed());
        // A developer reads the result in the log; the check never stops the application.
        if (!failures.isEmpty())
            platform::systemLog(QStringLiteral("Failed to access map servers:\n%1").arg(failures.join(QString())));
        if (completion)
            completion(names);
    }
};

} // namespace

void MRDocumentTestCases::unitTestWMSServicesAvailability(std::function<void(const QStringList &failedServices)> completion)
{
    platform::systemLog(QStringLiteral("-- testWMSServices started."));
    auto check = std::make_shared<WMSAvailabilityCheck>();
    check->server = WorldMapServicesServer::sharedServer();
    check->services = check->server->services();
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = WMSCheckTimeout;
    configuration.HTTPShouldSetCookies = true;
    check->session = platform::URLSession::create(configuration, platform::DispatchQueue::main());
    check->completion = std::move(completion);
    check->checkNext();
}
