// The test spooler on Windows: the spooler of the test's own Wine prefix.
// A printer with a chosen driver name takes a driver of that name (built on
// Wine's PostScript driver) and a printer on the FILE: port that uses it.
#include "test_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace qpitest {

struct TestSpooler::State {
    std::vector<std::string> printers; // added, removed again at the end
};

namespace {

std::string Failed(const char *what, const std::string &name)
{
    return std::string(what) + " (" + name +
           ") failed: " + std::to_string(GetLastError());
}

// Removes printer `name` if there is one.
void DeleteIfPresent(const std::string &name)
{
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (OpenPrinterA(const_cast<char *>(name.c_str()), &h, &defaults)) {
        DeletePrinter(h);
        ClosePrinter(h);
    }
}

bool AddDriver(const std::string &driver, std::string *error)
{
    DRIVER_INFO_3A info = {};
    info.cVersion = 3;
    info.pName = const_cast<char *>(driver.c_str());
    info.pDriverPath = const_cast<char *>("wineps.drv");
    info.pConfigFile = const_cast<char *>("wineps.drv");
    info.pDataFile = const_cast<char *>("generic.ppd");
    if (AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE *>(&info),
                            APD_COPY_NEW_FILES) ||
        GetLastError() == ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
        return true;
    *error = Failed("AddPrinterDriverExA", driver);
    return false;
}

// The spooler has no call that gives a printer an empty driver name; its
// registry entry can hold one.
bool ClearDriverName(const std::string &name, std::string *error)
{
    const std::string key =
        "System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
    HKEY h = nullptr;
    LONG rc =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExA(h, "Printer Driver", 0, REG_SZ,
                            reinterpret_cast<const BYTE *>(""), 1);
        RegCloseKey(h);
    }
    if (rc != ERROR_SUCCESS) {
        *error = "cannot clear the driver name of " + name + ": " +
                 std::to_string(rc);
        return false;
    }
    return true;
}

} // namespace

TestSpooler::TestSpooler() : state_(new State) {}

TestSpooler::~TestSpooler()
{
    for (const auto &name : state_->printers)
        DeleteIfPresent(name);
}

bool TestSpooler::Start(std::string *)
{
    return true;
}

void TestSpooler::SetMaxClients(int) {}

std::string TestSpooler::SocketPath() const
{
    return {};
}

bool TestSpooler::CanStop()
{
    return false;
}

void TestSpooler::Stop() {}

std::string TestSpooler::Reported(const std::string &driver)
{
    return driver;
}

bool TestSpooler::AddTestPrinter(const std::string &name,
                                 const std::string &driver, std::string *error)
{
    const std::string installed =
        driver.empty() ? std::string("QPI test placeholder driver") : driver;
    if (!AddDriver(installed, error))
        return false;
    DeleteIfPresent(name);

    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char *>(name.c_str());
    info.pDriverName = const_cast<char *>(installed.c_str());
    info.pPortName = const_cast<char *>("FILE:");
    info.pPrintProcessor = const_cast<char *>("WinPrint");
    info.pDatatype = const_cast<char *>("RAW");
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    if (h == nullptr) {
        *error = Failed("AddPrinterA", name);
        return false;
    }
    ClosePrinter(h);
    state_->printers.push_back(name);
    return driver.empty() ? ClearDriverName(name, error) : true;
}

} // namespace qpitest
