#pragma once

#include "AbstractHistoryImporter.h"

#include "Platform/Foundation/Error.h"

#include <functional>

namespace platform {
class ManagedObjectContext;
}

// Reads the runs of the vendor's training-center database: one item per run ("CDRun"), newest
// first; the exchange converter decodes each run. The database is the vendor program's store
// beside this application's support folder, opened with the program's own data model.
class GarminGTCHistoryImporter : public AbstractHistoryImporter
{
public:
    static inline const QString RunEntityName = QStringLiteral("CDRun");

    GarminGTCHistoryImporter(const ControllerPtr &controller, const QVariant &context);

    // "<support folder>/../Garmin/Training Center/Training Center.gtc", standardised.
    static QString databasePath();
    // A context on the database, or none with the error filled (the error is required).
    static std::shared_ptr<platform::ManagedObjectContext> managedObjectContextWithError(platform::Error *error);
    // Opens the database in place of the converter: the vendor's model cannot be read on this
    // platform, so tests hand in a store of their own. None restores the converter.
    using ContextOpener = std::function<std::shared_ptr<platform::ManagedObjectContext>(const QString &path,
                                                                                        platform::Error *error)>;
    static void setContextOpener(ContextOpener opener);

    void loadList() override;
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override;
    void dispose() override;

private:
    std::shared_ptr<platform::ManagedObjectContext> context(platform::Error *error);

    std::mutex _contextLock;
    // The listing's context also decodes the runs: the identifiers it handed out resolve in it.
    std::shared_ptr<platform::ManagedObjectContext> _context;
};
