// Description file fixtures: the [Install] section with a DRVNAME and the
// four component entries.
#ifndef QPI_DESC_FILES_H
#define QPI_DESC_FILES_H

#include <string>

namespace qpitest {

inline std::string Entry(const std::string &key, const std::string &value)
{
    return "REGENTER=\"" + key + "\",\"" + value + "\"\n";
}

// An empty `run` leaves out Q_PRUN, and "-" leaves out any other entry.
inline std::string DescFile(const std::string &driver, const std::string &run,
                            const std::string &env, const std::string &tms,
                            const std::string &rcv)
{
    std::string s = "; fixture\n[Install]\nDRVNAME=" + driver + "\n";
    if (!run.empty())
        s += Entry("Q_PRUN", run);
    if (env != "-")
        s += Entry("Q_PENV", env);
    if (tms != "-")
        s += Entry("Q_PTMS", tms);
    if (rcv != "-")
        s += Entry("Q_PRCV", rcv);
    return s;
}

} // namespace qpitest

#endif
