// Temporary directories and fixture files for the tests.
#ifndef QPI_TEMP_DIR_H
#define QPI_TEMP_DIR_H

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace qpitest {

// A fresh directory, removed with everything in it on destruction.
class TempDir {
  public:
    explicit TempDir(const std::string &tag = "qpi")
    {
        // One counter for the whole process, whatever the tag, so directories made within one
        // clock tick, even on different threads, get different names.
        static std::atomic<unsigned> counter{0};
        auto stamp =
            std::chrono::steady_clock::now().time_since_epoch().count();
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            auto candidate = base / (tag + "-" + std::to_string(stamp) + "-" +
                                     std::to_string(counter++));
            std::error_code ec;
            // True only if this call made the directory. A name that already exists gives false,
            // and the next turn tries the same stamp with the next number, 1 after 0.
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                break;
            }
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        // Removing entries needs the owner's write and search permission here, which a test may
        // have taken away. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would remove the directory while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Joins only, creating nothing: for "etc/Q_P00001.DAT" the caller makes "etc" first.
    std::string file(const std::string &name) const
    {
        return (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

// Writes `bytes` exactly as they are (binary) to `path`.
inline void WriteFile(const std::string &path, const std::string &bytes)
{
    // Text mode on Windows would turn each "\n" into "\r\n". An existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qpitest

#endif
