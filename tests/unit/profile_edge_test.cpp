// The profile reader over bytes in memory, at the edges its table of cases
// (shared with the Windows comparison) does not reach: no place for the
// value, and a section header with more after its name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory_source.h"
#include "portable/profile.h"

namespace {

using qpi::MemorySource;
using qpi::portable::ReadProfileStringFrom;

constexpr const char kFile[] = "[Install]\nDRVNAME=Acme\n";

TEST(ProfileEdges, NoPlaceForTheValueReadsNothing)
{
    MemorySource bytes(kFile);
    const qpi::ByteSource source = bytes.source();
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(ReadProfileStringFrom(&source, "Install", "DRVNAME", "d", nullptr,
                                    sizeof buf),
              0u);
    EXPECT_EQ(ReadProfileStringFrom(&source, "Install", "DRVNAME", "d", buf, 0),
              0u);
    EXPECT_STREQ(buf, "xxxxxxx");
}

// Blanks may follow a section's name inside its brackets; anything else
// makes it another section.
TEST(ProfileEdges, ASectionNameFollowedByMoreIsAnotherSection)
{
    const struct {
        const char *text;
        const char *value;
    } cases[] = {
        {"[Install ]\nDRVNAME=Acme\n", "Acme"},
        {"[Install x]\nDRVNAME=Acme\n", "d"},
        {"[Install\t]\nDRVNAME=Acme\n", "Acme"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        MemorySource bytes(c.text);
        const qpi::ByteSource source = bytes.source();
        char buf[16];
        ReadProfileStringFrom(&source, "Install", "DRVNAME", "d", buf,
                              sizeof buf);
        EXPECT_STREQ(buf, c.value);
    }
}

} // namespace
