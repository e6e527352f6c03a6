/* A library with LibRaw's version and entry names whose libraw_init fails, for the raw engine
   tests. */
#include <stddef.h>

#ifndef FAKE_MINOR
#define FAKE_MINOR 20
#endif

int libraw_versionNumber(void)
{
    return (0 << 16) | (FAKE_MINOR << 8) | 2;
}
void *libraw_init(unsigned int flags)
{
    (void)flags;
    return NULL;
}
void libraw_close(void *data)
{
    (void)data;
}
