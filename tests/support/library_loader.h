// Loads the built library the way a program does, and finds its export.
#ifndef QPI_LIBRARY_LOADER_H
#define QPI_LIBRARY_LOADER_H

#include <string>

#include "r_ediv32.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qpitest {

// Opens the library on construction, looks up QPI_GetInfo in it and keeps the handle until
// destruction. Neither step throws on failure: fn() is then null, and error() holds the system's
// reason if the load itself failed.
class Library {
  public:
    explicit Library(const std::string &path)
    {
#ifdef _WIN32
        handle_ = LoadLibraryA(path.c_str());
        if (handle_ != nullptr)
            fn_ = reinterpret_cast<PFN_QPI_GETINFO>(reinterpret_cast<void *>(
                GetProcAddress(handle_, "QPI_GetInfo")));
        else
            error_ = "LoadLibraryA failed: " + std::to_string(GetLastError());
#else
        // RTLD_NOW makes an unresolved function fail the load here, not at its first call.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr)
            fn_ = reinterpret_cast<PFN_QPI_GETINFO>(
                dlsym(handle_, "QPI_GetInfo"));
        else
            error_ = dlerror();
#endif
    }
    ~Library()
    {
#ifdef _WIN32
        if (handle_ != nullptr)
            FreeLibrary(handle_);
#else
        if (handle_ != nullptr)
            dlclose(handle_);
#endif
    }
    // A copy would release the same handle a second time.
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // Call through it only while this object lives: the destructor gives up the handle that keeps
    // the code loaded.
    PFN_QPI_GETINFO fn() const
    {
        return fn_;
    }
    const std::string &error() const
    {
        return error_;
    }

  private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void *handle_ = nullptr;
#endif
    PFN_QPI_GETINFO fn_ = nullptr;
    std::string error_;
};

} // namespace qpitest

#endif
