// Soak of the tree-list: the random message sequences of the tests, much
// longer, for several seeds with a quiet and with a hostile parent.
//   treelist_soak [total operations, default 1000000] [seeds, default 4] [shown]
// Prints one line per run and exits with 1 when any run failed.
#include "RandomDriver.h"

#include "TreeList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::printf("crash 0x%08lx at %p during %s\n", info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress, tlrandom::CurrentPosition());
    std::fflush(stdout);
    ::ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long total = argc > 1 ? std::strtoul(argv[1], nullptr, 0) : 1000000;
    const unsigned seeds = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 4;
    // "shown": the parent window is on the screen, so focus moves for real (slower).
    const bool shown = argc > 3 && std::strcmp(argv[3], "shown") == 0;
    ::SetUnhandledExceptionFilter(ReportCrash);
    if (RegisterTreeListClass(::GetModuleHandleW(nullptr)) != 1) return 1;
    // Each seed runs twice (quiet and hostile parent); the total is shared out.
    const auto perRun = static_cast<uint32_t>(total / (2ul * (seeds ? seeds : 1)));
    int failures = 0;
    unsigned long done = 0;
    const DWORD start = ::GetTickCount();
    for (unsigned k = 0; k < seeds; ++k) {
        for (bool hostile : {false, true}) {
            tlrandom::RunOptions options;
            options.seed = 1000 + k;
            options.operations = perRun;
            options.hostile = hostile;
            options.shown = shown;
            const tlrandom::RunResult result = tlrandom::RunRandomOperations(options);
            done += result.operations;
            std::printf("seed %u %-7s %u operations, %u calls back: %s\n", options.seed,
                        hostile ? "hostile" : "quiet", result.operations, result.callbacks,
                        result.failure.empty() ? "clean" : result.failure.c_str());
            std::fflush(stdout);
            if (!result.failure.empty()) ++failures;
        }
    }
    std::printf("%lu operations in %.1f s, %d failed run(s)\n", done, (::GetTickCount() - start) / 1000.0, failures);
    return failures ? 1 : 0;
}
