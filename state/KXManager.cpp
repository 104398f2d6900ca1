#include "state/KXManager.h"

KXManager::KXManager(KXPlayhead& t) : transport(t) { formats.registerBasicFormats(); }

KXManager::~KXManager()
{
    // No job may outlive the objects it works on.
    while (!pool.removeAllJobs(true, 1000))
    {
    }
}
