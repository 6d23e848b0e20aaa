/* Preloaded into a test program (LD_PRELOAD): counts the calls that any
 * object of the process makes to the POSIX threads functions below, on
 * the calling thread, while counting is on, and passes each call on to
 * the C library. The C library's own locks are not reached through these
 * names and are not counted: what is counted is what a library takes of
 * its own accord, or what one it loaded does.
 *
 * The test turns counting on and off with qpi_pthread_counting and reads
 * the count with qpi_pthread_calls, both found with dlsym. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>

static __thread int counting;
static __thread long calls;

void qpi_pthread_counting(int on)
{
    counting = on;
}

long qpi_pthread_calls(void)
{
    return calls;
}

/* Each function: counted, then the next definition of its name. */
#define QPI_SHIM(result, name, params, args)                                   \
    result name params                                                         \
    {                                                                          \
        static result(*next) params;                                           \
        if (counting)                                                          \
            calls++;                                                           \
        if (next == NULL)                                                      \
            *(void **)&next = dlsym(RTLD_NEXT, #name);                         \
        return next args;                                                      \
    }

QPI_SHIM(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
QPI_SHIM(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
QPI_SHIM(int, pthread_mutex_unlock, (pthread_mutex_t * m), (m))
QPI_SHIM(int, pthread_once, (pthread_once_t * o, void (*f)(void)), (o, f))
QPI_SHIM(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
QPI_SHIM(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
QPI_SHIM(int, pthread_rwlock_unlock, (pthread_rwlock_t * l), (l))
QPI_SHIM(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t *m),
         (c, m))
QPI_SHIM(int, pthread_cond_signal, (pthread_cond_t * c), (c))
QPI_SHIM(int, pthread_cond_broadcast, (pthread_cond_t * c), (c))
QPI_SHIM(int, pthread_key_create,
         (pthread_key_t * k, void (*destructor)(void *)), (k, destructor))
QPI_SHIM(void *, pthread_getspecific, (pthread_key_t k), (k))
QPI_SHIM(int, pthread_setspecific, (pthread_key_t k, const void *v), (k, v))
QPI_SHIM(int, pthread_create,
         (pthread_t * t, const pthread_attr_t *a, void *(*f)(void *),
          void *arg),
         (t, a, f, arg))
QPI_SHIM(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
