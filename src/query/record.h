// The QPI_INFO_1 record: its fields in order, and the bytes it needs.
#ifndef QPI_RECORD_H
#define QPI_RECORD_H

#include <array>
#include <cstddef>

#include "query/components.h"
#include "r_ediv32.h"

namespace qpi {

// The record's fields in the header's order: the file name, then one per
// component, in kComponentKeys' order. X(field).
#define QPI_RECORD_FIELDS(X)                                                   \
    X(pFileName) X(pRunEntry) X(pEnvEntry) X(pTmsEntry) X(pRcvEntry)

#define QPI_RECORD_FIELD_NAME(field) #field,
inline constexpr std::array<const char *, 1 + kComponentCount>
    kRecordFieldNames = {QPI_RECORD_FIELDS(QPI_RECORD_FIELD_NAME)};
#undef QPI_RECORD_FIELD_NAME

#define QPI_RECORD_FIELD_MEMBER(field) &QPI_INFO_1::field,
inline constexpr std::array<char * QPI_INFO_1::*, 1 + kComponentCount>
    kRecordFields = {QPI_RECORD_FIELDS(QPI_RECORD_FIELD_MEMBER)};
#undef QPI_RECORD_FIELD_MEMBER

inline constexpr std::size_t kRecordFieldCount = kRecordFields.size();

// The header is these pointers and nothing else, one after the other in
// this order.
#define QPI_RECORD_FIELD_OFFSET(field) offsetof(QPI_INFO_1, field),
inline constexpr std::array<std::size_t, kRecordFieldCount> kRecordOffsets = {
    QPI_RECORD_FIELDS(QPI_RECORD_FIELD_OFFSET)};
#undef QPI_RECORD_FIELD_OFFSET
constexpr bool FieldsInOrder() noexcept
{
    for (std::size_t i = 0; i < kRecordFieldCount; i++) {
        if (kRecordOffsets[i] != i * sizeof(char *))
            return false;
    }
    return true;
}
static_assert(sizeof(QPI_INFO_1) == kRecordFieldCount * sizeof(char *));
static_assert(FieldsInOrder());

// Bytes of the slot that holds a string of `len` characters and its
// terminator: the length plus 4, rounded down to a multiple of 4.
constexpr QPI_DWORD SlotSize(std::size_t len) noexcept
{
    return static_cast<QPI_DWORD>(4u * (len / 4u + 1u));
}

// Bytes of the record header: the five pointers.
inline constexpr QPI_DWORD kHeaderSize =
    static_cast<QPI_DWORD>(sizeof(QPI_INFO_1));

// Bytes of the whole record for a file name of `fileNameLen` characters
// and component values of `lengths` characters: the header, then each
// string in its slot.
constexpr QPI_DWORD
RecordSize(std::size_t fileNameLen,
           const std::array<std::size_t, kComponentCount> &lengths) noexcept
{
    QPI_DWORD needed = kHeaderSize + SlotSize(fileNameLen);
    for (std::size_t len : lengths)
        needed += SlotSize(len);
    return needed;
}

} // namespace qpi

#endif // QPI_RECORD_H
