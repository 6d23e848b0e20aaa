/*
 * The malloc family of the memory benchmark, in front of the C library's
 * own allocator (glibc exports it as __libc_*). A program's definitions
 * take the place of the C library's for every caller in the process, the C
 * library's own strdup and opendir included, so the total covers the
 * blocks the platform backend takes straight from the C heap as well as
 * those it takes through PlatAlloc. Sizes are counted as usable sizes,
 * which is what a free can count off again.
 */
#define _GNU_SOURCE
#include "heap_counter.h"

#include <errno.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *block);

static atomic_long g_live;
static atomic_long g_base;
static atomic_long g_peak;

static void *Taken(void *block)
{
    if (block == NULL)
        return NULL;
    long now = (g_live += (long)malloc_usable_size(block));
    long peak = g_peak;
    while (now > peak && !atomic_compare_exchange_weak(&g_peak, &peak, now))
        ;
    return block;
}

static void Given(void *block)
{
    if (block != NULL)
        g_live -= (long)malloc_usable_size(block);
}

void HeapCounterReset(void)
{
    long now = g_live;
    g_base = now;
    g_peak = now;
}

long HeapCounterPeakBytes(void)
{
    return g_peak - g_base;
}

void *malloc(size_t size)
{
    return Taken(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return Taken(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size)
{
    if (block == NULL)
        return malloc(size);
    if (size == 0) {
        /* glibc's realloc frees the block and returns NULL */
        free(block);
        return NULL;
    }
    size_t before = malloc_usable_size(block);
    void *moved = __libc_realloc(block, size);
    if (moved == NULL)
        return NULL; /* the old block stays */
    g_live -= (long)before;
    return Taken(moved);
}

void free(void *block)
{
    Given(block);
    __libc_free(block);
}

void *memalign(size_t alignment, size_t size)
{
    return Taken(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return Taken(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = __libc_memalign(alignment, size);
    if (block == NULL)
        return ENOMEM;
    *out = Taken(block);
    return 0;
}

void *valloc(size_t size)
{
    return Taken(__libc_valloc(size));
}

void *pvalloc(size_t size)
{
    return Taken(__libc_pvalloc(size));
}
