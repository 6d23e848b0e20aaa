// Description file fixtures: the [Install] section with a DRVNAME and the
// four component entries.
#ifndef QPI_DESC_FILES_H
#define QPI_DESC_FILES_H

#include <cstddef>
#include <string>
#include <vector>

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

// What a text stream yields for `raw`: CR LF becomes LF, Ctrl-Z ends it.
inline std::string AsText(const std::string &raw)
{
    std::string text;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\x1a')
            break;
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    return text;
}

// Block sizes for a reader fed from memory: every block end in the first
// bytes, blocks of uneven sizes, and ends on both sides of a long line's
// pieces.
inline const std::vector<std::vector<size_t>> &BlockCuts()
{
    static const std::vector<std::vector<size_t>> cuts = {
        {1}, {2}, {3}, {5, 1, 7}, {308}, {309}, {310}, {311, 2}};
    return cuts;
}

} // namespace qpitest

#endif
