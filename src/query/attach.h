/* The library instance, recorded when the library is attached. */
#ifndef QPI_ATTACH_H
#define QPI_ATTACH_H

#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QPI_PROCESS_ATTACH 1ul

/*
 * The platform's entry calls this with the module handle and the reason
 * for every attach and detach. The handle of a process attach becomes the
 * library instance. Always returns 1 (success).
 */
int QpiAttachNotify(PlatModule hModule, unsigned long reason);

/* The module handle recorded at process attach; NULL before. */
PlatModule QpiLibraryInstance(void);

#ifdef __cplusplus
}
#endif

#endif /* QPI_ATTACH_H */
