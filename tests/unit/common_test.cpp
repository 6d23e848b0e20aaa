// The small pieces every part of the library is built on: owners, byte
// slices and the case-blind comparison, at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "common/ascii.h"
#include "common/slice.h"
#include "common/unique.h"
#include "fault_platform.h"
#include "platform/owners.h"

namespace {

using namespace qpi;

int g_closed = 0;
void CountClose(int) noexcept
{
    g_closed++;
}

// Moved onto itself, an owner keeps what it holds and releases it once.
TEST(Common, AnOwnerMovedOntoItselfKeepsItsResource)
{
    g_closed = 0;
    {
        Unique<int, CountClose, -1> owner(7);
        auto &same = owner;
        owner = std::move(same);
        EXPECT_EQ(owner.get(), 7);
        EXPECT_EQ(g_closed, 0);
    }
    EXPECT_EQ(g_closed, 1);

    FaultReset();
    {
        Block block(16);
        ASSERT_TRUE(block);
        void *held = block.get();
        auto &same = block;
        block = std::move(same);
        EXPECT_EQ(block.get(), held);
        EXPECT_EQ(FaultOutstandingBlocks(), 1);
    }
    EXPECT_EQ(FaultOutstandingBlocks(), 0);
    FaultReset();
}

// A buffer without a terminator is taken whole.
TEST(Common, TerminatedTakesABufferWithoutANulWhole)
{
    const char full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Terminated(full, sizeof full), "abc");
    const char cut[4] = {'a', '\0', 'c', 'd'};
    EXPECT_EQ(Terminated(cut, sizeof cut), "a");
}

// A terminator in both strings ends the comparison: what lies behind it
// is not compared.
TEST(Common, CaseBlindComparisonStopsAtATerminator)
{
    const char a[] = {'A', 'b', '\0', 'x'};
    const char b[] = {'a', 'B', '\0', 'y'};
    EXPECT_EQ(CompareCaseBlind(a, b, sizeof a), 0);
    EXPECT_LT(CompareCaseBlind("ab", "ac", 2), 0);
    EXPECT_EQ(CompareCaseBlind("ab", "AC", 1), 0);
}

} // namespace
