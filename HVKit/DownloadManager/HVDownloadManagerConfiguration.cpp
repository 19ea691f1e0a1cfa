/*
 * Builds both ready-made configurations from the in-class defaults, so a default changed in the
 * header reaches both of them.
 */
#include "HVDownloadManagerConfiguration.h"

HVDownloadManagerConfiguration HVDownloadManagerConfiguration::createDefaultConfiguration()
{
    return HVDownloadManagerConfiguration();
}

HVDownloadManagerConfiguration HVDownloadManagerConfiguration::createNonpersistentConfiguration()
{
    HVDownloadManagerConfiguration configuration;
    configuration.setCacheDuration(0);
    return configuration;
}
