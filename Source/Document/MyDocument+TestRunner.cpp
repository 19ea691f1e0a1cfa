// The route document's developer actions: the hand-over to its test cases (MRDocumentTestCases)
// and the debug menu's reports on the selection and the model.

#include "MyDocument.h"

#include "MRDocumentPrinter.h"
#include "MRDocumentTestCases.h"
#include "MRModelController.h"
#include "UXDispatchingAlertView.h"

MRDocumentTestCases &MyDocument::developerTestCases()
{
    if (!_developerTestCases)
        _developerTestCases = std::make_unique<MRDocumentTestCases>(MRRouteDocumentInterfaces(this));
    return *_developerTestCases;
}

void MyDocument::runUnitTest(const QString &selector)
{
    developerTestCases().runUnitTest(selector);
}

void MyDocument::runTest()
{
    developerTestCases().runTest();
}

void MyDocument::unitTestWMSServicesAvailability(std::function<void(const QStringList &failedServices)> completion)
{
    MRDocumentTestCases::unitTestWMSServicesAvailability(std::move(completion));
}
