// A print spooler the tests can fill with printers of chosen driver names.
// On POSIX it is a private CUPS scheduler, started for the test program
// alone and never outliving it; on Windows it is the spooler of the test's
// own Wine prefix.
#ifndef QPI_TEST_SPOOLER_H
#define QPI_TEST_SPOOLER_H

#include <memory>
#include <string>

namespace qpitest {

class TestSpooler {
  public:
    TestSpooler();
    ~TestSpooler(); // removes the printers, stops a private scheduler
    TestSpooler(const TestSpooler &) = delete;
    TestSpooler &operator=(const TestSpooler &) = delete;

    // The most clients a private scheduler serves at once, set before
    // Start; 0 leaves the scheduler's default. Windows' spooler has none.
    void SetMaxClients(int clients);

    // The private scheduler's socket; empty on Windows.
    std::string SocketPath() const;

    // Makes the spooler ready; false with *error set when it cannot be.
    bool Start(std::string *error);

    // Adds printer `name` whose driver calls itself `driver`, given in the
    // bytes the spooler's own driver descriptions use (Latin-1 on both).
    bool AddTestPrinter(const std::string &name, const std::string &driver,
                        std::string *error);

    // The driver name as the spooler then reports it: UTF-8 from CUPS,
    // the same Latin-1 bytes on Windows.
    static std::string Reported(const std::string &driver);

    // Whether Stop can take the spooler away while the program runs.
    static bool CanStop();
    void Stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qpitest

#endif
