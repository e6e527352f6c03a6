// Anchor of the shared core library; the subsystem libraries are linked into it whole.

#include "vorelle_export.h"
#include "vorelleversion.h"

extern "C" VORELLE_EXPORT const char *vorelleCoreLibraryVersion()
{
    return VORELLE_VERSION;
}
