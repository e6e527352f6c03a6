// Anchor of the shared core library; the subsystem libraries are linked into it whole.

#include "vorelleversion.h"

extern "C" const char *vorelleCoreLibraryVersion()
{
    return VORELLE_VERSION;
}
