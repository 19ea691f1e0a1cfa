#pragma once

#include <QString>

// The document type names of the application. The route document reads the first four; the
// document controller and the import commands tell the others apart by them.
inline const QString MRDefaultDocumentType = QStringLiteral("Moravel Document");
inline const QString MRGPXDocumentType = QStringLiteral("GPS eXchange document");
inline const QString MRKMLDocumentType = QStringLiteral("Google Earth KML Document");
inline const QString MRGarminHistoryDocumentType = QStringLiteral("Garmin Training Center Database");
inline const QString MRSnapshotDocumentType = QStringLiteral("PropertyList");
inline const QString MRGarminFITDocumentType = QStringLiteral("Garmin FIT Database");
inline const QString MRTrainingPeaksDocumentType = QStringLiteral("TrainingPeaks XML Document");
inline const QString MRGarminGTCStoreType = QStringLiteral("Garmin Training Center Store");
inline const QString MRGarmin301DocumentType = QStringLiteral("GPSBabel Garmin 301 Document");
inline const QString MRPolarHRMWorkoutDocumentType = QStringLiteral("Polar HRM2 Document");
inline const QString MRGenericXMLWorkoutDocumentType = QStringLiteral("Generic XML Document");
inline const QString MRCSVHRMWorkoutDocumentType = QStringLiteral("Polar CSV Document");
inline const QString MRiPodWorkoutDocumentType = QStringLiteral("Nike+iPod Workout Document");
