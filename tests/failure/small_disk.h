// The program on a disk of its own: a small tmpfs in a mount namespace, so that a test can fill a
// disk or run out of inodes; and the hidden files a failed run may leave beside its outputs.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace failure {

// A file put on the disk before the run: its name there and its contents.
struct FileOnDisk {
    std::string name, text;
};

// Runs the program in a mount namespace of its own with a tmpfs of `options` at `mount_point`
// holding `files`, then copies what the run left there (hidden files too) to `keep`. Nothing when
// no tmpfs can be mounted here. The run is killed after a minute.
std::optional<e2e::Result> run_on_tmpfs(const std::string& mount_point, const std::string& options,
                                        const std::vector<std::string>& args,
                                        const std::string& keep,
                                        const std::vector<FileOnDisk>& files = {});

// Runs the program with a limit of `bytes` on each file it writes (RLIMIT_FSIZE, as `ulimit -f`
// sets it), SIGXFSZ at its default action as a shell leaves it: the program must not die of it.
e2e::Result run_with_file_size_limit(size_t bytes, const std::vector<std::string>& args);

// A disk that fills up at `bytes`, for a run whose outputs in `place` must not hold more: a tmpfs
// of that size there when one can be mounted, else a limit of that size on each file the run
// writes. `left` is the folder holding what the run left in `place`, `reason` what a write there
// fails with.
struct SmallDisk {
    e2e::Result result;
    std::string left, reason;
};
SmallDisk run_on_small_disk(const std::string& place, size_t bytes,
                            const std::vector<std::string>& args, const std::string& keep);

// Files whose names start with a dot: what a run leaves beside its outputs when it fails.
std::vector<std::string> hidden_files(const std::string& folder);

} // namespace failure
