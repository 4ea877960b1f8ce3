/*
 * Runs the program where storage runs out, so that a test can see how its writes fail. One way
 * forks a child into a mount namespace with a small tmpfs, and a grandchild runs the program
 * there. The other way caps file size in a single child. The combined entry point tries the tmpfs
 * first and falls back to the cap when mounting is refused.
 */
#include "failure/small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>

#include "support/process.h"

namespace failure {

std::vector<std::string> hidden_files(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') found.push_back(name);
    }
    return found;
}

std::optional<e2e::Result> run_on_tmpfs(const std::string& mount_point, const std::string& options,
                                        const std::vector<std::string>& args,
                                        const std::string& keep,
                                        const std::vector<FileOnDisk>& files) {
    using namespace std::chrono_literals;
    // The child shares no memory with the parent, so this exit status is how it reports a refused
    // mount.
    constexpr int cannot_mount = 77;
    constexpr std::chrono::milliseconds limit = 60s;
    std::filesystem::create_directories(mount_point);
    std::filesystem::create_directories(keep);
    // Captured output goes to `keep`, not the tmpfs, so it takes none of the limited space.
    const std::string out = keep + "/stdout", err = keep + "/stderr";
    // Read before the fork, since an unmapped user namespace no longer shows the real ids.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            // Without the privilege for a mount namespace alone, a new user namespace grants it.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(cannot_mount);
            // The kernel refuses an unprivileged gid_map until setgroups is denied. For uid 1000
            // the uid map reads "0 1000 1": root inside is that one user outside.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        // Private propagation keeps the tmpfs from appearing in the parent's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("glouto-test", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            _exit(cannot_mount);
        }
        for (const FileOnDisk& f : files) e2e::write_file(mount_point + "/" + f.name, f.text);
        // A second fork leaves this process in the namespace to copy the files, which vanish with
        // the mount once it exits.
        const pid_t run = fork();
        if (run == 0) e2e::exec_glouto(args, out, err);
        const int status = test_process::wait_child(run, limit);
        for (const auto& entry : std::filesystem::directory_iterator(mount_point))
            std::filesystem::copy(entry.path(), keep + "/" + entry.path().filename().string());
        _exit(status);
    }
    // The extra ten seconds let the inner wait expire and the copy finish first.
    const int status = test_process::wait_child(pid, limit + 10s);
    if (status == cannot_mount) return std::nullopt;
    return e2e::Result{status, e2e::read_file(out), e2e::read_file(err)};
}

e2e::Result run_with_file_size_limit(size_t bytes, const std::vector<std::string>& args) {
    using namespace std::chrono_literals;
    constexpr std::chrono::milliseconds limit = 60s;
    const std::string out = e2e::temp_path("limited.out"), err = e2e::temp_path("limited.err");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Soft and hard limits are equal and survive exec.
        const rlimit file_limit{bytes, bytes};
        // An ignored signal would stay ignored across exec.
        signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &file_limit) != 0) _exit(127);
        e2e::exec_glouto(args, out, err);
    }
    const int status = test_process::wait_child(pid, limit);
    return {status, e2e::read_file(out), e2e::read_file(err)};
}

SmallDisk run_on_small_disk(const std::string& place, size_t bytes,
                            const std::vector<std::string>& args, const std::string& keep) {
    const auto mounted = run_on_tmpfs(place, "size=" + std::to_string(bytes), args, keep);
    if (mounted) return {*mounted, keep, "No space left on device"};
    std::filesystem::create_directories(place);
    return {run_with_file_size_limit(bytes, args), place, "File too large"};
}

} // namespace failure
