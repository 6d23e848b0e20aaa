// The level-2 printer record of a spooler that knows a printer's driver
// name and nothing else: the POSIX backend's (CUPS has no such record of
// its own) and the tests' stand-in spooler's. It is laid out as the Windows
// spooler lays out its records, the fields first and the strings they
// point at behind them in the same buffer, so that the caller's one block
// holds it all: here the one field, a pointer to the driver name (null
// when there is none), then the name's bytes and terminator.
#ifndef QPI_PLATFORM_DRIVER_RECORD_H
#define QPI_PLATFORM_DRIVER_RECORD_H

#include <cstddef>
#include <cstring>

namespace qpi {

struct DriverRecord {
    const char *pDriverName;
};

// The bytes the record of `driver` (null: none) takes.
inline std::size_t DriverRecordSize(const char *driver) noexcept
{
    return sizeof(DriverRecord) +
           (driver != nullptr ? std::strlen(driver) + 1 : 0);
}

// Writes the record of `driver` into `buf`, which holds at least
// DriverRecordSize(driver) bytes and need not be aligned for a pointer.
inline void WriteDriverRecord(void *buf, const char *driver) noexcept
{
    DriverRecord record = {nullptr};
    if (driver != nullptr) {
        char *text = static_cast<char *>(buf) + sizeof record;
        std::memcpy(text, driver, std::strlen(driver) + 1);
        record.pDriverName = text;
    }
    std::memcpy(buf, &record, sizeof record);
}

// The driver name of a record WriteDriverRecord wrote; null for a null
// record or one without a name.
inline const char *DriverRecordName(const void *record) noexcept
{
    if (record == nullptr)
        return nullptr;
    DriverRecord r;
    std::memcpy(&r, record, sizeof r);
    return r.pDriverName;
}

} // namespace qpi

#endif // QPI_PLATFORM_DRIVER_RECORD_H
