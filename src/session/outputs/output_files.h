// The files a run writes (recording, trace, WAV, snapshots): none of them is an input or another
// output of the run; a regular file is made beside its final name and takes that name only when
// every output could be made, so that a refused start changes no file; a device, a pipe or the
// process's own standard output is written in place. Every write is checked: a failure names the
// file and the system's reason on stderr, and the run leaves through its normal exit path.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace session {

struct OutputFile {
    std::string name; // as the command line gives it, for messages
    int fd = -1;
    bool own_fd = true;    // false: the process's standard output or error, left open
    bool renamed = false;  // made beside the final name, moved there when all exist
    std::string temp_path; // while renamed and not yet moved
    std::string final_path;
    bool empty_at_commit = false; // written in place, its folder taking no new file
    off_t start = 0; // where the output begins in the file (standard output may be under way)
    bool seekable = false;
    bool failed = false;
};

// One file a run names: an input it reads or an output it writes, with the option naming it.
struct NamedFile {
    std::string option; // "--record"
    std::string path;
    bool output = false;
};

// False, with one line in `error`, when an output is an input of the run or another output:
// the same file by device and inode when it exists, else by absolute path. "-" is the process's
// standard output.
bool check_distinct_files(const std::vector<NamedFile>& files, std::string& error);

// Whether an output of this name is written on the process's standard output: "-", or the file
// standard output is (the null device aside, which carries nothing).
bool names_standard_output(const std::string& name);

// Opens or makes an output for writing. Regular files (and names of files not there yet) are
// made beside the final name, which they take at commit_outputs. False with `error` set.
bool prepare_output(const std::string& name, OutputFile& out, std::string& error);
// Moves every prepared file to its final name. False with `error` when one cannot be moved.
bool commit_outputs(const std::vector<OutputFile*>& outputs, std::string& error);
// Closes an output; a file still beside its final name is removed. Reports a failed close.
void close_output(OutputFile& out);

// Whether a snapshot could be made at `name`: its folder takes new files. False with `error`.
bool check_snapshot_place(const std::string& name, std::string& error);
// Writes a whole file at once: beside the final name when that is a regular file, moved there
// once complete, nothing left on failure; a device or standard output in place. False with the
// system's reason.
bool write_whole_file(const std::string& name, const std::vector<uint8_t>& bytes,
                      std::string& reason);

// The file a name leads to through any symbolic links, even when the last one leads nowhere yet.
std::string final_path_of(const std::string& name);
// A new hidden file beside `final_path` (".NAME.XXXXXX", closed on exec), open for writing, with
// the mode a new file gets under the umask; -1 with errno set when none can be made.
int make_beside(const std::string& final_path, std::string& temp_path);

// Writes all of `data` at the end of the output. On failure marks it failed, says so on stderr
// and asks the PC to leave; later writes to a failed output do nothing. A write cut short (a full
// disk, a file-size limit) is taken back from a regular file, which so ends with the last whole
// write: a line-based output keeps whole lines.
bool output_write(OutputFile& out, const void* data, size_t size);
// Writes `data` at `offset` from the output's start (a seekable output only).
bool output_write_at(OutputFile& out, const void* data, size_t size, off_t offset);
// The same for a last correction of what is already written (a header) after a write failed:
// it needs no new space, so it may well succeed on a full disk. Nothing is reported.
void output_mend_at(OutputFile& out, const void* data, size_t size, off_t offset);

// How many bytes a seekable output holds from its start, and cutting it back to `length` of them
// (time travel): later writes go on from there. A failed cut is reported as a failed write.
off_t output_length(const OutputFile& out);
bool output_cut(OutputFile& out, off_t length);

// Writes `text` whole on the process's standard output (what --help, --version, --scores and
// --verify print), after whatever stdio holds for it. On failure: one line on stderr with the
// system's reason, a regular file cut back to where the text began, and false.
bool write_standard_output(const std::string& text);

// Reports a failure of a file that is not an output of the run (a snapshot): one line on stderr,
// and the run's exit status becomes 1.
void report_file_failure(const std::string& name, const std::string& reason);
// Whether a write of the run failed, so that its exit status must be 1.
bool any_output_failed();
void reset_output_failures();

} // namespace session
