// Random message sequences against the tree-list, with a quiet and with a
// hostile parent. A failure names the seed and the operation; to replay one
// run exactly, set TL_RANDOM_SEED (and TL_RANDOM_OPS, TL_RANDOM_HOSTILE=1)
// in the environment.
#include "RandomDriver.h"

#include "TreeList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kOperations = 3000;

// A crash names the operation and ends the run at once, instead of waiting
// for a debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "crash 0x%08lx at %p during %s\n", info->ExceptionRecord->ExceptionCode,
                 info->ExceptionRecord->ExceptionAddress, tlrandom::CurrentPosition());
    std::fflush(stderr);
    ::ExitProcess(3);
}

struct CrashReport : ::testing::Environment {
    void SetUp() override { ::SetUnhandledExceptionFilter(ReportCrash); }
};
const auto* const g_crashReport = ::testing::AddGlobalTestEnvironment(new CrashReport);

uint32_t FromEnvironment(const char* name, uint32_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 0)) : fallback;
}

void RunSeeds(std::vector<uint32_t> seeds, bool hostile) {
    ASSERT_EQ(RegisterTreeListClass(::GetModuleHandleW(nullptr)), 1);
    if (const uint32_t seed = FromEnvironment("TL_RANDOM_SEED", 0)) {
        seeds = {seed};
        hostile = FromEnvironment("TL_RANDOM_HOSTILE", hostile ? 1 : 0) != 0;
    }
    for (uint32_t seed : seeds) {
        tlrandom::RunOptions options;
        options.seed = seed;
        options.operations = FromEnvironment("TL_RANDOM_OPS", kOperations);
        options.hostile = hostile;
        const tlrandom::RunResult result = tlrandom::RunRandomOperations(options);
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.operations, options.operations) << "seed " << seed;
        if (hostile) {
            EXPECT_GT(result.callbacks, 0u) << "seed " << seed << ": the parent never called back";
        }
    }
}

TEST(TreeListRandom, QuietParentKeepsInvariantsAndExpectedTree) { RunSeeds({1, 2, 3}, false); }

TEST(TreeListRandom, HostileParentNeverBreaksTheControl) { RunSeeds({101, 102, 103}, true); }

}  // namespace
