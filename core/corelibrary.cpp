// Anchor of the shared core library; the subsystem libraries are linked into it whole.
extern "C" const char *vorelleCoreLibraryVersion()
{
    return "1.1.0.255";
}
