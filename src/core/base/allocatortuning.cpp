#include "base/allocatortuning.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepFreedMemoryForRefills()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // Fixing the trim threshold also stops the C library from raising the
    // mmap threshold as large blocks come and go: every block over 128 KiB
    // (a cover picture as TagLib reads it, a table's list of cells) would be
    // mapped and its pages faulted in anew each time. Raised once, as far as
    // the library would raise it itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}
