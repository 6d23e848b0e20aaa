// `qpi-info check`, one file: what the library's reads make of it
// (check_read.cpp).
#ifndef QPI_TOOL_CHECK_READ_H
#define QPI_TOOL_CHECK_READ_H

#include <string>

#include "check.h"

namespace qpiinfo {

// Everything the reads of one regular file tell, into `f` (whose name,
// attributes and type the search gave): its DRVNAME, the four components,
// its ignored lines and marks, and whether it could be read.
void ExamineFile(const std::string &dir, FileReport &f,
                 const CheckSettings &settings);

} // namespace qpiinfo

#endif
