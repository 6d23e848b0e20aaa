// Description files for the benchmarks: the fixtures' [Install] section
// behind a chosen amount of comment lines.
#ifndef QPI_BENCH_FILES_H
#define QPI_BENCH_FILES_H

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "desc_files.h"

namespace qpibench {

// Comment lines of 60 bytes each, line feed included, unless asked for
// longer ones.
constexpr std::size_t kCommentLine = 60;

inline std::string CommentLine(std::size_t n, std::size_t length = kCommentLine)
{
    char head[32];
    std::snprintf(head, sizeof head, "; comment %08zu ", n);
    std::string line = head;
    line.append(length - 1 - line.size(), '.');
    line += '\n';
    return line;
}

// At least `bytes` bytes of comment lines of `length` bytes.
inline std::string CommentLines(std::size_t bytes,
                                std::size_t length = kCommentLine)
{
    std::string s;
    s.reserve(bytes + length);
    for (std::size_t n = 0; s.size() < bytes; n++)
        s += CommentLine(n, length);
    return s;
}

// The section the lookups read, with four short component values.
inline std::string Section(const std::string &driver)
{
    // DescFile starts with a comment line of its own.
    return qpitest::DescFile(driver, "C:\\QPRINT\\RUN.EXE", "\\\\SRV\\ENV",
                             "30", "RECV.DLL");
}

// A description file of `commentBytes` of comment lines and the section.
inline std::string DescriptionFile(const std::string &driver,
                                   std::size_t commentBytes,
                                   std::size_t lineLength = kCommentLine)
{
    return CommentLines(commentBytes, lineLength) + Section(driver);
}

// Writes the same to `path` without holding it in memory; for big files.
inline void WriteDescriptionFile(const std::string &path,
                                 const std::string &driver,
                                 std::size_t commentBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::size_t written = 0;
    for (std::size_t n = 0; written < commentBytes;) {
        chunk.clear();
        while (chunk.size() < (1u << 20) &&
               written + chunk.size() < commentBytes)
            chunk += CommentLine(n++);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
    }
    std::string section = Section(driver);
    out.write(section.data(), static_cast<std::streamsize>(section.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace qpibench

#endif
