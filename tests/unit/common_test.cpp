// The small pieces every part of the library is built on: owners, byte
// slices and the case-blind comparison, at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

// The word-at-a-time comparison says what the byte-wise one says, for
// every length up to two words and a half and a difference at each place:
// only A-Z fold, not the bytes around them nor those that match them but
// for the high bit.
TEST(Common, WordwiseCaseBlindComparisonAgreesWithTheBytewiseOne)
{
    const unsigned char bytes[] = {'A',  'a',  'Z',  'z',  '@',  '[',
                                   '`',  '{',  '_',  '1',  0xC1, 0xE1,
                                   0xDA, 0xFA, 0x80, 0xFF, 0x01, 0x7F};
    for (std::size_t n = 0; n <= 20; n++) {
        std::string base(n, 'q');
        for (std::size_t i = 0; i < n; i++)
            base[i] = "Q_PrunInstallREGENTER"[i];
        for (std::size_t k = 0; k < n; k++) {
            for (unsigned char x : bytes) {
                for (unsigned char y : bytes) {
                    std::string a = base, b = base;
                    a[k] = static_cast<char>(x);
                    b[k] = static_cast<char>(y);
                    ASSERT_EQ(SameCaseBlind(a.data(), b.data(), n),
                              CompareCaseBlind(a.data(), b.data(), n) == 0)
                        << "n " << n << " at " << k << ": " << int{x} << " "
                        << int{y};
                }
            }
        }
    }
}

} // namespace
