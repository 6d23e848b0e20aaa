// The library's table of platform services: the backend's own functions.
// Test programs link a table of their own in place of this file.
#include "platform/platform.h"

namespace qpi {
namespace {

#define QPI_PLATFORM_ENTRY(result, name, params, args) &os::Plat##name,
constexpr Platform kSystemPlatform = {
    QPI_PLATFORM_SERVICES(QPI_PLATFORM_ENTRY)};
#undef QPI_PLATFORM_ENTRY

} // namespace

const Platform *const kActivePlatform = &kSystemPlatform;

} // namespace qpi
