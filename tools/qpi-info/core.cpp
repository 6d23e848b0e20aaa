#include "core.h"

#include <memory>

#include "descfile/descfile.h"
#include "os.h"
#include "platform/platform.h"
#include "query/query.h"

namespace qpiinfo {

std::string DirectoryOf(std::string_view path)
{
    std::size_t last = path.rfind(PlatPathSeparator());
    return last == std::string_view::npos ? std::string()
                                          : std::string(path.substr(0, last));
}

std::string InDirectory(const std::string &dir, const std::string &name)
{
    return dir.empty() ? name : dir + PlatPathSeparator() + name;
}

std::optional<std::string> SpoolerDriver(const std::string &printer)
{
    std::unique_ptr<char, Freer<PlatFree>> driver(
        QuerySpoolerDriver(printer.c_str()));
    if (driver == nullptr)
        return std::nullopt;
    return std::string(driver.get());
}

std::optional<std::string> FileForDriver(const std::string &driver,
                                         const std::string &dir)
{
    char file[PLAT_MAX_PATH] = "";
    if (FindDescriptionFile(driver.c_str(), dir.c_str(), file) != 1)
        return std::nullopt;
    return std::string(file);
}

} // namespace qpiinfo
