// walk_members over archives of n empty members: the time per member should
// not grow with n (each member is met once, nothing re-walks the archive).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pack.h"
#include "quarrypak.h"

namespace {

// Packs n members named m0, m1 and so on, with no data, into TMPDIR, or /tmp when that is unset or
// empty. The process id and n in the name keep concurrent runs and the two sizes apart. Returns an
// empty path when the packer fails.
std::string archive_of_empty_members(int n)
{
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/walk_bench_" + std::to_string(getpid()) + "_" +
                       std::to_string(n) + ".rar";
    std::vector<PackMember> members(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        members[size_t(i)].name = "m" + std::to_string(i);
    PackOptions options;
    options.method = 0;
    std::string error;
    if (!pack_archive(path, members, options, true, &error))
        return "";
    return path;
}

// Counts only the members delivered without a failure message.
void count_member(const MemberEntry*, const uint8_t*, uint32_t, const char* failure, void* context)
{
    if (!failure)
        ++*static_cast<int*>(context);
}

void BM_WalkEmptyMembers(benchmark::State& state)
{
    int n = int(state.range(0));
    std::string path = archive_of_empty_members(n);
    if (path.empty()) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    // The last argument 0 keeps any QUARRYPAK_LOG the caller has already set.
    setenv("QUARRYPAK_LOG", "/dev/null", 0);
    for (auto _ : state) {
        int ok = 0;
        if (!walk_members(path.c_str(), nullptr, count_member, &ok) || ok != n)
            state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(ok);
    }
    // The items are members, so the reported rate is per member and the 2000 and 20000 runs
    // compare directly.
    state.SetItemsProcessed(state.iterations() * n);
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_WalkEmptyMembers)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
