#include "h5lock.h"

#include "plugins/abstractimporter.h"
#include "plugins/hdfexit.h"

namespace h5 {

// The importers' shared lock; programs that use the h5 layer without the core bring their own.
Lock::Lock()
{
    AbstractImporter::s_hdfMutex.lock();
}

Lock::~Lock()
{
    AbstractImporter::s_hdfMutex.unlock();
}

// In the core, where a program that loads this layer only with a plug-in can ask.
void Lock::noteFileLeftOpen()
{
    HdfExit::noteFileLeftOpen();
}

bool Lock::fileLeftOpen()
{
    return HdfExit::fileLeftOpen();
}

} // namespace h5
