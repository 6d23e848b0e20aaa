// Fault layer in front of the platform backend; see fault_platform.h.
#include "fault_platform.h"

#include <atomic>
#include <cstring>

#include "platform/driver_record.h"

namespace {

using namespace qpi;

// Builds a Platform table whose functions count calls, fail the chosen ones and otherwise forward
// to the backend in os, and installs it as qpi::kActivePlatform. A service that can fail first
// goes through Fails; if it is let through, an InService object marks the thread as inside that
// service while the backend runs, which FaultServiceInProgress reports to lower layers. Counters
// and settings are atomics shared by all threads, while the last error and the current service are
// per thread. Start with FaultReset while nothing is held.
std::atomic<long> g_calls[kFaultKindCount];
std::atomic<long> g_failAt[kFaultKindCount];
std::atomic<unsigned long> g_failError[kFaultKindCount];
std::atomic<long> g_outstanding;
std::atomic<long> g_bytes;
std::atomic<long> g_peakBytes;
std::atomic<long> g_openHandles;
std::atomic<long> g_openPrinters;
std::atomic<const char *> g_modulePath;
std::atomic<FaultFileOpenHook> g_hook;
std::atomic<void *> g_hookContext;
std::atomic<const FaultPrinter *> g_printer;

// The last error of this thread's latest printer, search or profile call,
// when the call was answered here rather than by the real backend.
thread_local bool t_ownError;
thread_local unsigned long t_error;

int Index(FaultKind kind)
{
    return static_cast<int>(kind);
}

// The service this thread is in, while the backend serves it.
struct ServiceInProgress {
    bool active;
    FaultKind kind;
    long call;
};
thread_local ServiceInProgress t_service;

// Marks the thread as inside a service for as long as the object lives, and puts the previous mark
// back on every way out, so services can nest. Create it after Fails, because the call number is
// taken from g_calls once the call has been counted.
class InService {
  public:
    explicit InService(FaultKind kind) : outer_(t_service)
    {
        t_service = {true, kind, g_calls[Index(kind)]};
    }
    InService(const InService &) = delete;
    InService &operator=(const InService &) = delete;
    ~InService() { t_service = outer_; }

  private:
    ServiceInProgress outer_;
};

// Counts a call of `kind`; true when this one is to fail.
bool Fails(FaultKind kind)
{
    long n = ++g_calls[Index(kind)];
    // Call numbers start at 1, so 0 can stand for nothing armed. Only an exact match fails, so
    // later calls go through again without disarming.
    long at = g_failAt[Index(kind)];
    return at != 0 && n == at;
}

int OwnFailure(unsigned long error)
{
    t_ownError = true;
    t_error = error;
    return 0;
}

// A failed search or profile call sets the error chosen for its kind, or
// the one the platform gives when nothing is to be found.
void FailWithChosenError(FaultKind kind, unsigned long otherwise)
{
    unsigned long error = g_failError[Index(kind)];
    OwnFailure(error != 0 ? error : otherwise);
}

// The stand-in's handles point here; the real ones never do.
char g_fakeHandle;

PlatPrinter *FakeHandle()
{
    return reinterpret_cast<PlatPrinter *>(&g_fakeHandle);
}

int FakeGetPrinter(const FaultPrinter *fake, void *buf, unsigned long cb,
                   unsigned long *needed)
{
    // The stand-in's record is the driver record of the POSIX spooler, on
    // every platform.
    unsigned long size =
        static_cast<unsigned long>(DriverRecordSize(fake->driver));
    // The size probe: unless told otherwise it fails with kErrorInsufficientBuffer yet still
    // reports the size, so that the caller can allocate and call again.
    if (buf == nullptr && cb == 0) {
        *needed = fake->probeNoSize ? 0 : size;
        if (fake->probeSucceeds)
            return 1;
        return OwnFailure(fake->probeError != 0 ? fake->probeError
                                                : kErrorInsufficientBuffer);
    }
    *needed = size;
    // The chosen error is tested before the buffer, so it wins even when the buffer is too small.
    if (fake->fetchError != 0)
        return OwnFailure(fake->fetchError);
    if (buf == nullptr || cb < size)
        return OwnFailure(kErrorInsufficientBuffer);
    WriteDriverRecord(buf, fake->driver);
    return 1;
}

// Each block carries its size in front, so that a free can count it off.
constexpr std::size_t kBlockHeader = 16;

} // namespace

// ---- The services, each in front of the backend's own --------------------

namespace fault {

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap) noexcept
{
    if (Fails(FaultKind::kGetModuleFileName))
        return 0;
    const char *path = g_modulePath;
    if (path == nullptr) {
        InService in(FaultKind::kGetModuleFileName);
        return os::PlatGetModuleFileName(module, buf, cap);
    }
    // The Windows contract: a result equal to `cap` means cut.
    std::size_t len = std::strlen(path);
    if (buf == nullptr || cap == 0)
        return 0;
    // No terminator is written when the path does not fit: 12 characters with cap 12 return 12 and
    // leave a full, unterminated buffer. The terminator needs cap 13.
    if (len >= cap) {
        std::memcpy(buf, path, cap);
        return cap;
    }
    std::memcpy(buf, path, len + 1);
    return static_cast<unsigned long>(len);
}

void *PlatAlloc(std::size_t size) noexcept
{
    if (Fails(FaultKind::kAlloc) ||
        size > static_cast<std::size_t>(-1) - kBlockHeader)
        return nullptr;
    // Created after the failure test, so an injected failure does not show as a service in
    // progress.
    InService in(FaultKind::kAlloc);
    char *block = static_cast<char *>(os::PlatAlloc(size + kBlockHeader));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    ++g_outstanding;
    long now =
        g_bytes.fetch_add(static_cast<long>(size)) + static_cast<long>(size);
    long peak = g_peakBytes;
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now))
        ;
    return block + kBlockHeader;
}

void PlatFree(void *block) noexcept
{
    if (block == nullptr)
        return;
    // Steps back over the header to the address the backend gave out, so only blocks from
    // PlatAlloc may be passed.
    char *start = static_cast<char *>(block) - kBlockHeader;
    std::size_t size;
    std::memcpy(&size, start, sizeof size);
    --g_outstanding;
    g_bytes -= static_cast<long>(size);
    os::PlatFree(start);
}

PlatFind *PlatFindFirst(const char *pattern, PlatFindEntry *entry) noexcept
{
    if (Fails(FaultKind::kFindFirst)) {
        FailWithChosenError(FaultKind::kFindFirst, kErrorFileNotFound);
        return nullptr;
    }
    // Cleared before the backend runs, so that PlatLastError reads the backend's error and not one
    // left by an earlier injected failure.
    t_ownError = false;
    InService in(FaultKind::kFindFirst);
    PlatFind *find = os::PlatFindFirst(pattern, entry);
    if (find != nullptr)
        ++g_openHandles;
    return find;
}

int PlatFindNext(PlatFind *find, PlatFindEntry *entry) noexcept
{
    if (Fails(FaultKind::kFindNext)) {
        FailWithChosenError(FaultKind::kFindNext, kErrorNoMoreFiles);
        return 0;
    }
    t_ownError = false;
    InService in(FaultKind::kFindNext);
    return os::PlatFindNext(find, entry);
}

void PlatFindClose(PlatFind *find) noexcept
{
    if (find != nullptr)
        --g_openHandles;
    os::PlatFindClose(find);
}

unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size,
                                    const char *path) noexcept
{
    if (!Fails(FaultKind::kReadProfileString)) {
        t_ownError = false;
        InService in(FaultKind::kReadProfileString);
        return os::PlatReadProfileString(section, key, deflt, buf, size, path);
    }
    // As for a file that cannot be read: the default.
    FailWithChosenError(FaultKind::kReadProfileString, kErrorFileNotFound);
    // The error is already set, so it is left even when there is no buffer. A size of 0 must stop
    // here, or size - 1 below would wrap.
    if (buf == nullptr || size == 0)
        return 0;
    std::size_t len = deflt != nullptr ? std::strlen(deflt) : 0;
    if (len > size - 1)
        len = size - 1;
    if (len > 0)
        std::memcpy(buf, deflt, len);
    buf[len] = '\0';
    return static_cast<unsigned long>(len);
}

PlatFile *PlatFileOpen(const char *path) noexcept
{
    // The number Fails is about to give this open. The hook runs first, so it can change the file
    // beforehand or arm the failure of this same open with FaultFail(FaultKind::kFileOpen, 1).
    long n = g_calls[Index(FaultKind::kFileOpen)] + 1;
    if (FaultFileOpenHook hook = g_hook)
        hook(path, n, g_hookContext);
    if (Fails(FaultKind::kFileOpen))
        return nullptr;
    InService in(FaultKind::kFileOpen);
    PlatFile *file = os::PlatFileOpen(path);
    if (file != nullptr)
        ++g_openHandles;
    return file;
}

long PlatFileRead(PlatFile *file, const char **data) noexcept
{
    if (Fails(FaultKind::kFileRead))
        return kReadError;
    InService in(FaultKind::kFileRead);
    return os::PlatFileRead(file, data);
}

void PlatFileClose(PlatFile *file) noexcept
{
    if (file != nullptr)
        --g_openHandles;
    os::PlatFileClose(file);
}

int PlatOpenPrinter(const char *name, PlatSpoolerCall *call,
                    PlatPrinter **printer) noexcept
{
    *printer = nullptr;
    if (Fails(FaultKind::kOpenPrinter))
        return OwnFailure(kErrorInvalidPrinterName);
    const FaultPrinter *fake = g_printer;
    if (fake == nullptr) {
        t_ownError = false;
        InService in(FaultKind::kOpenPrinter);
        if (!os::PlatOpenPrinter(name, call, printer))
            return 0;
    } else {
        if (fake->openError != 0)
            return OwnFailure(fake->openError);
        *printer = FakeHandle();
    }
    // Reached only when a handle was given out, so a failed open leaves nothing to count off.
    ++g_openPrinters;
    ++g_openHandles;
    return 1;
}

int PlatGetPrinterLevel2(PlatPrinter *printer, void *buf, unsigned long cb,
                         unsigned long *needed) noexcept
{
    if (Fails(FaultKind::kGetPrinterLevel2))
        return OwnFailure(kErrorGenFailure);
    // The handle picks the route while its behaviour comes from g_printer, which must therefore
    // stay set while the handle is in use.
    if (printer == FakeHandle())
        return FakeGetPrinter(g_printer, buf, cb, needed);
    t_ownError = false;
    InService in(FaultKind::kGetPrinterLevel2);
    return os::PlatGetPrinterLevel2(printer, buf, cb, needed);
}

const char *PlatPrinterDriverName(const void *record) noexcept
{
    if (g_printer == nullptr)
        return os::PlatPrinterDriverName(record);
    return DriverRecordName(record);
}

void PlatClosePrinter(PlatPrinter *printer) noexcept
{
    if (printer == nullptr)
        return;
    --g_openPrinters;
    --g_openHandles;
    if (printer != FakeHandle())
        os::PlatClosePrinter(printer);
}

unsigned long PlatLastError() noexcept
{
    return t_ownError ? t_error : os::PlatLastError();
}

unsigned long long PlatClockMs() noexcept
{
    return os::PlatClockMs();
}

} // namespace fault

namespace {

// Turns each listed service into the address of its namesake in fault, in list order. A service
// added to the list without a function of that name here stops the build.
#define QPI_FAULT_ENTRY(result, name, params, args) &fault::Plat##name,
constexpr Platform kFaultPlatform = {QPI_PLATFORM_SERVICES(QPI_FAULT_ENTRY)};
#undef QPI_FAULT_ENTRY

} // namespace

// The core calls every service through this layer.
const Platform *const qpi::kActivePlatform = &kFaultPlatform;

// ---- Control ---------------------------------------------------------------

void FaultReset()
{
    for (int k = 0; k < kFaultKindCount; k++) {
        g_calls[k] = 0;
        g_failAt[k] = 0;
        g_failError[k] = 0;
    }
    // Anything held across a reset would later be taken off a count that started again at zero and
    // make it negative, so reset only when nothing is held.
    g_outstanding = 0;
    g_bytes = 0;
    g_peakBytes = 0;
    g_openHandles = 0;
    g_openPrinters = 0;
    g_modulePath = nullptr;
    g_hook = nullptr;
    g_hookContext = nullptr;
    g_printer = nullptr;
}

void FaultFail(FaultKind kind, long n)
{
    // Relative to the calls made so far: after 3 calls, n = 2 stores 5, so call 4 passes and call
    // 5 fails.
    g_failAt[Index(kind)] = n == 0 ? 0 : g_calls[Index(kind)] + n;
}

void FaultSetFailError(FaultKind kind, unsigned long error)
{
    g_failError[Index(kind)] = error;
}

long FaultCalls(FaultKind kind)
{
    return g_calls[Index(kind)];
}

const char *FaultKindName(FaultKind kind)
{
    // Made from the same list as the enumerators, so index and name stay in step when the list
    // changes.
    static constexpr const char *kNames[] = {
#define QPI_FAULT_NAME(result, name, params, args) #name,
        QPI_PLATFORM_FALLIBLE(QPI_FAULT_NAME)
#undef QPI_FAULT_NAME
    };
    int k = Index(kind);
    return k >= 0 && k < kFaultKindCount ? kNames[k] : "?";
}

bool FaultServiceInProgress(FaultKind *kind, long *call)
{
    *kind = t_service.kind;
    *call = t_service.call;
    return t_service.active;
}

long FaultOutstandingBlocks()
{
    return g_outstanding;
}

long FaultPeakBytes()
{
    return g_peakBytes;
}

long FaultOpenHandles()
{
    return g_openHandles;
}

long FaultOpenPrinters()
{
    return g_openPrinters;
}

void FaultFailAllocation(long n)
{
    FaultFail(FaultKind::kAlloc, n);
}

long FaultAllocationCount()
{
    return FaultCalls(FaultKind::kAlloc);
}

long FaultFileOpenCount()
{
    return FaultCalls(FaultKind::kFileOpen);
}

long FaultPrinterOpenCount()
{
    return FaultCalls(FaultKind::kOpenPrinter);
}

void FaultSetModulePath(const char *path)
{
    // The string is not copied, so it must stay valid until another path is set or FaultReset
    // clears it.
    g_modulePath = path;
}

void FaultSetFileOpenHook(FaultFileOpenHook hook, void *context)
{
    // Stored before the hook, so that an open that sees the new hook also finds its context.
    g_hookContext = context;
    g_hook = hook;
}

void FaultSetPrinter(const FaultPrinter *printer)
{
    // Keeps only the pointer, so the struct must outlive its use, and later changes to its fields
    // act on the next printer call.
    g_printer = printer;
}
