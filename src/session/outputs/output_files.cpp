/*
 * Creates, writes and finishes a run's output files so that, where possible, an existing file is
 * replaced only once all outputs could be opened. prepare_output chooses the descriptor,
 * commit_outputs then puts the files under their names, the output_ functions write through the
 * descriptor, and close_output removes a temporary that was never committed. write_whole_file goes
 * through the same steps in one call. A failed write marks its OutputFile, sets a flag shared by
 * the whole process and asks the clock to end the run.
 */
#include "session/outputs/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/system_files.h"
#include "host/files.h"
#include "pc/clock.h"

namespace session {

namespace {

constexpr const char* standard_output_name = "-";
constexpr unsigned new_file_mode = 0666;
constexpr const char* interrupted = "not written: the run was asked to stop";

bool failures;

// What tells whether two names lead to one file: the key when the file is there, else the resolved
// path.
struct Identity {
    bool has_inode = false;
    base::FileKey key;
    std::string path; // absolute, when the file is not there
    bool null_device = false;
};

Identity identity(const std::string& path) {
    Identity id;
    const bool standard_output = path == standard_output_name;
    const bool found =
        standard_output ? base::key_of_fd(STDOUT_FILENO, id.key) : base::key_of_path(path, id.key);
    id.null_device =
        standard_output ? base::is_null_device_fd(STDOUT_FILENO) : base::is_null_device(path);
    if (found) {
        id.has_inode = true;
        return id;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // Resolves links in the part of the path that exists, so that two spellings of a file not yet
    // made compare equal, such as a.wav and ./a.wav. If that fails, the path is only tidied as
    // text.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    id.path = (ec ? absolute.lexically_normal() : resolved).string();
    return id;
}

// The null device is no file: any number of outputs may go there (on Windows it has no key).
bool same_file(const Identity& a, const Identity& b) {
    if (a.null_device) return false;
    if (a.has_inode != b.has_inode) return false;
    if (a.has_inode) return a.key == b.key;
    return a.path == b.path;
}

std::string reason_of(int error) {
    // A write that takes no bytes may leave errno at 0, which would read as success in a message.
    return std::strerror(error != 0 ? error : EIO);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "out/a.wav" gives "out", "/a.wav" gives "/" and "a.wav" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's standard output or error when `name` is that file, else -1.
int standard_stream_of(const std::string& name) {
    base::FileKey key, stream;
    if (!base::key_of_path(name, key)) return -1;
    // When both streams lead to the same file, standard output is the one returned.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (base::key_of_fd(fd, stream) && stream == key) return fd;
    }
    return -1;
}

// The process's standard output or error when `name` is that file ("-" is standard output),
// else -1; `st` is the file's status and `exists` whether there is one.
int standard_stream_named(const std::string& name, struct stat& st, bool& exists) {
    if (name == standard_output_name) {
        exists = fstat(STDOUT_FILENO, &st) == 0;
        return exists ? STDOUT_FILENO : -1;
    }
    exists = base::file_status(name, st);
    return exists ? standard_stream_of(name) : -1;
}

// Writes all of `data`, or, to a regular file, none of it: a write cut short (a full disk, a
// file-size limit) is taken back, so that the file ends with the last whole write. False with
// errno set.
bool write_whole(int fd, const void* data, size_t size) {
    size_t written = 0;
    if (host::write_all(fd, data, size, &written)) return true;
    const int error = errno;
    struct stat st {};
    // Stays -1 when nothing was written or the target is no regular file; a pipe cannot take bytes
    // back.
    const off_t end =
        written > 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? lseek(fd, 0, SEEK_CUR) : -1;
    // If 300 of 500 bytes went in from position 1000, `end` is 1300 and `start` 1000: the file is
    // cut there and the next write begins there.
    const off_t start = end - static_cast<off_t>(written);
    if (end >= 0 && start >= 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
    // The calls above may have changed errno; the caller needs the write's own reason.
    errno = error;
    return false;
}

void fail(OutputFile& out, int error) {
    // Later writes see this and return at once, so a full disk gives one message rather than one
    // per write.
    out.failed = true;
    report_file_failure(out.name, error == EINTR ? interrupted : reason_of(error));
    pc::request_leave();
}

} // namespace

std::string final_path_of(const std::string& name) {
    return base::final_path_of(name);
}

int make_beside(const std::string& final_path, std::string& temp_path) {
    // In the target's own folder, so that the later rename stays on one file system. For
    // "out/a.wav" the pattern is "out/.a.wav.XXXXXX".
    const std::string name = folder_of(final_path) + "/." + base_of(final_path) + ".XXXXXX";
    std::string pattern = name;
    const int fd = base::make_temporary(pattern);
    if (fd < 0) return -1;
    // Set only on success: after -1 the caller has nothing to remove.
    temp_path = pattern;
    base::set_file_mode(fd, base::creation_mode(new_file_mode));
    return fd;
}

bool check_distinct_files(const std::vector<NamedFile>& files, std::string& error) {
    std::vector<Identity> ids;
    for (const NamedFile& f : files) ids.push_back(identity(f.path));
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            // Two inputs may share a file; a clash needs at least one output.
            if (!files[i].output && !files[j].output) continue;
            if (!same_file(ids[i], ids[j])) continue;
            error = files[i].option + " " + files[i].path + ": the same file as " +
                    files[j].option + " " + files[j].path;
            return false;
        }
    }
    return true;
}

bool names_standard_output(const std::string& name) {
    struct stat st {};
    bool exists = false;
    return standard_stream_named(name, st, exists) == STDOUT_FILENO &&
           !base::is_null_device_fd(STDOUT_FILENO);
}

bool prepare_output(const std::string& name, OutputFile& out, std::string& error) {
    out = OutputFile{};
    out.name = name;
    struct stat st {};
    const bool standard_output = name == standard_output_name;
    if (standard_output && fstat(STDOUT_FILENO, &st) != 0) {
        error = name + ": cannot be written (" + reason_of(errno) + ")";
        return false;
    }
    const bool exists = standard_output || base::file_status(name, st);
    if (exists && S_ISDIR(st.st_mode)) {
        error = name + ": is a folder";
        return false;
    }
    const int stream = standard_output ? STDOUT_FILENO : exists ? standard_stream_of(name) : -1;
    if (stream >= 0) {
        out.fd = stream;
        out.own_fd = false;
    } else if (exists && !S_ISREG(st.st_mode)) {
        // Devices and FIFOs are opened themselves: a rename over one would put a regular file in
        // its place.
        out.fd = base::open_to_write(name);
    } else {
        out.final_path = final_path_of(name);
        out.fd = make_beside(out.final_path, out.temp_path);
        out.renamed = out.fd >= 0;
        if (!out.renamed && exists && errno == EACCES) {
            // A folder that takes no new file, holding a file that may be written: that file is
            // written in place, emptied only once every output exists.
            out.fd = base::open_to_write(name);
            out.empty_at_commit = out.fd >= 0;
            // The message gives the folder's refusal, whatever the second open failed with.
            if (out.fd < 0) errno = EACCES;
        }
    }
    if (out.fd < 0) {
        error = name + ": cannot be written (" + reason_of(errno) + ")";
        return false;
    }
    struct stat now {};
    const off_t at = lseek(out.fd, 0, SEEK_CUR);
    const bool append = base::appends(out.fd);
    // A descriptor in append mode is left out because its writes may go to the end whatever offset
    // is asked for.
    out.seekable = at >= 0 && !append && fstat(out.fd, &now) == 0 && S_ISREG(now.st_mode);
    // Standard output may be redirected to a file that already holds data. Offsets count from
    // here, so with a start of 200, offset 4 is byte 204 of the file.
    out.start = out.seekable ? at : 0;
    return true;
}

// Call it once every output has been prepared. Each finished output drops its pending state, so
// after a failure the earlier ones are already in place and close_output removes only the
// temporaries left over.
bool commit_outputs(const std::vector<OutputFile*>& outputs, std::string& error) {
    for (OutputFile* out : outputs) {
        if (out->empty_at_commit && ftruncate(out->fd, 0) != 0) {
            error = out->name + ": cannot be written (" + reason_of(errno) + ")";
            return false;
        }
        out->empty_at_commit = false;
        if (out->temp_path.empty()) continue;
        if (!base::replace_name(out->temp_path, out->final_path)) {
            error = out->name + ": cannot be written (" + reason_of(errno) + ")";
            return false;
        }
        // The descriptor still leads to the renamed file, so writing goes on through it; an empty
        // name keeps close_output from deleting anything.
        out->temp_path.clear();
    }
    return true;
}

void close_output(OutputFile& out) {
    // Standard streams are not ours to close. A close error counts as a failure only if none was
    // reported for this output before.
    if (out.fd >= 0 && out.own_fd && close(out.fd) != 0 && !out.failed && errno != EINTR)
        fail(out, errno);
    out.fd = -1;
    if (!out.temp_path.empty()) unlink(out.temp_path.c_str());
    out.temp_path.clear();
}

bool output_write(OutputFile& out, const void* data, size_t size) {
    if (out.failed || out.fd < 0) return false;
    if (write_whole(out.fd, data, size)) return true;
    fail(out, errno);
    return false;
}

bool output_write_at(OutputFile& out, const void* data, size_t size, off_t offset) {
    if (out.failed || out.fd < 0 || !out.seekable) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    off_t at = out.start + offset;
    while (size > 0) {
        const ssize_t n = base::write_at(out.fd, p, size, at);
        // A signal restarts the write unless the run was asked to stop; then EINTR reaches fail(),
        // which reports the interruption.
        if (n < 0 && errno == EINTR && !pc::leave_requested()) continue;
        if (n <= 0) {
            fail(out, n == 0 ? EIO : errno);
            return false;
        }
        p += n;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Unlike output_write_at, this still writes after the output has failed, and it reports nothing if
// it fails itself.
void output_mend_at(OutputFile& out, const void* data, size_t size, off_t offset) {
    if (out.fd < 0 || !out.seekable) return;
    while (base::write_at(out.fd, data, size, out.start + offset) < 0 && errno == EINTR) {
    }
}

off_t output_length(const OutputFile& out) {
    if (out.fd < 0 || !out.seekable) return 0;
    // The write position is measured, not the file's size: with a start of 200 and a position of
    // 1200, the length is 1000.
    const off_t at = lseek(out.fd, 0, SEEK_CUR);
    return at < out.start ? 0 : at - out.start;
}

bool output_cut(OutputFile& out, off_t length) {
    if (out.failed || out.fd < 0 || !out.seekable) return false;
    const off_t at = out.start + length;
    // The position must move with the cut; otherwise the next output_write would leave a gap of
    // zeros before its data.
    if (ftruncate(out.fd, at) != 0 || lseek(out.fd, at, SEEK_SET) != at) {
        fail(out, errno);
        return false;
    }
    return true;
}

bool check_snapshot_place(const std::string& name, std::string& error) {
    struct stat st {};
    bool exists = false;
    const int stream = standard_stream_named(name, st, exists);
    if (!exists && name == standard_output_name) {
        error = name + ": cannot be written (" + reason_of(errno) + ")";
        return false;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            error = name + ": is a folder";
            return false;
        }
        // These are written directly, without a temporary, so there is nothing to try out. A FIFO
        // is not opened here, since that could wait for a reader.
        if (!S_ISREG(st.st_mode) || stream >= 0) return true;
    }
    std::string temp;
    // Making and removing a temporary shows that the folder takes new files, without touching the
    // file already there.
    const int fd = make_beside(final_path_of(name), temp);
    if (fd < 0) {
        error = name + ": cannot be written (" + reason_of(errno) + ")";
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

bool write_whole_file(const std::string& name, const std::vector<uint8_t>& bytes,
                      std::string& reason) {
    struct stat st {};
    bool exists = false;
    const int stream = standard_stream_named(name, st, exists);
    if (!exists && name == standard_output_name) {
        reason = reason_of(errno);
        return false;
    }
    if (stream >= 0 || (exists && !S_ISREG(st.st_mode))) {
        const int fd = stream >= 0 ? stream : base::open_to_write(name);
        const bool ok = fd >= 0 && host::write_all(fd, bytes.data(), bytes.size());
        // Kept before close, which may change errno.
        const int error = errno;
        if (fd >= 0 && stream < 0) close(fd);
        // A FIFO nobody reads holds the open until a signal asks the run to stop.
        if (!ok) reason = error == EINTR ? interrupted : reason_of(error);
        return ok;
    }
    const std::string final_path = final_path_of(name);
    std::string temp;
    const int fd = make_beside(final_path, temp);
    bool ok = fd >= 0 && host::write_all(fd, bytes.data(), bytes.size());
    int error = errno;
    // A close error counts only when the write went well, so that the first reason is the one
    // reported.
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Only a fully written file is renamed; until then the old one keeps its contents.
    if (ok && !base::replace_name(temp, final_path)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (fd >= 0) unlink(temp.c_str());
        reason = reason_of(error);
    }
    return ok;
}

bool write_standard_output(const std::string& text) {
    // Text still in stdio's buffer goes out first, as write_whole bypasses that buffer and would
    // overtake it.
    if (std::fflush(stdout) == 0 && write_whole(STDOUT_FILENO, text.data(), text.size()))
        return true;
    std::fprintf(stderr, "glouto: standard output: %s\n", reason_of(errno).c_str());
    return false;
}

void report_file_failure(const std::string& name, const std::string& reason) {
    // Stays set until reset_output_failures, so any_output_failed also covers failures that belong
    // to no OutputFile, such as a snapshot's.
    failures = true;
    std::fprintf(stderr, "glouto: %s: %s\n", name.c_str(), reason.c_str());
}

bool any_output_failed() {
    return failures;
}

void reset_output_failures() {
    failures = false;
}

} // namespace session
