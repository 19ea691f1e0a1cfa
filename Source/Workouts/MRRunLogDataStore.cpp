#include "MRRunLogDataStore.h"

namespace MRRunLogDataStoreFile {
std::shared_ptr<MRRunLogDataStore> &shared()
{
    static std::shared_ptr<MRRunLogDataStore> store;
    return store;
}
} // namespace MRRunLogDataStoreFile

std::shared_ptr<MRRunLogDataStore> MRRunLogDataStore::sharedInstance()
{
    return MRRunLogDataStoreFile::shared();
}

void MRRunLogDataStore::setSharedInstance(const std::shared_ptr<MRRunLogDataStore> &store)
{
    MRRunLogDataStoreFile::shared() = store;
}
