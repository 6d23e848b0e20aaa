// How many threads the concurrency tests start: QPI_TEST_THREADS, or 8.
#ifndef QPI_TEST_THREADS_H
#define QPI_TEST_THREADS_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qpitest {

inline int TestThreads()
{
    const char *value = std::getenv("QPI_TEST_THREADS");
    int n = value != nullptr ? std::atoi(value) : 0;
    return n > 0 && n <= 256 ? n : 8;
}

// The description file for thread t's driver: Q_PT0000.DAT, Q_PT0001.DAT,
// ... (five characters after Q_P, which every wildcard search matches).
inline std::string ThreadFileName(int t)
{
    char name[16];
    std::snprintf(name, sizeof name, "Q_PT%04d.DAT", t % 10000);
    return name;
}

} // namespace qpitest

#endif
