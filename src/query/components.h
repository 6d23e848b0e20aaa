// The four component keys a record carries, in the record's order.
#ifndef QPI_COMPONENTS_H
#define QPI_COMPONENTS_H

#include <array>

namespace qpi {

inline constexpr std::array<const char *, 4> kComponentKeys = {
    "Q_PRUN", "Q_PENV", "Q_PTMS", "Q_PRCV"};

inline constexpr std::size_t kComponentCount = kComponentKeys.size();

} // namespace qpi

#endif // QPI_COMPONENTS_H
