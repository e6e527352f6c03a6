#include "resources/resources.h"

// The translation catalogs are compiled into the core library as the collection
// "vor_translations"; the manager registers them under its own collection name.
int qInitResources_vor_translations();
int qCleanupResources_vor_translations();

int qInitResources_translations()
{
    qInitResources_vor_translations();
    return 1;
}

int qCleanupResources_translations()
{
    qCleanupResources_vor_translations();
    return 1;
}
