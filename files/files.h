// The host's file system for the parts that keep files: reading a whole file, replacing one at
// once (the only rule for what may be replaced), an advisory lock, and the system's texts for its
// errors. One implementation per platform: files_posix.cpp (open, rename, flock, strerror) and
// files_windows.cpp (CreateFile, MoveFileEx, LockFileEx, FormatMessage). Nothing here throws but
// std::bad_alloc.
#ifndef KTR7_FILES_H
#define KTR7_FILES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ktr7::files {

// The C library's text for the error number error_number (an errno value): "No such file or
// directory".
std::string ErrorText(int error_number);

// The text of the calling thread's last failed system call: errno's on POSIX systems; on Windows
// GetLastError()'s as the system words it, without its line end and full stop ("Windows error N"
// for a code it has no text for).
std::string LastErrorText();

enum class ReadOutcome { kRead, kMissing, kFailed };

// Reads all of path into text. kMissing when there is no such file; otherwise, when it cannot be
// read, kFailed. Either way why then holds the system's reason and text is left as it was.
ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why);

// The temporary file a replacement writes first, in the folder of the file it replaces.
enum class Temporary {
    kSuffixed,  // PATH.tmp: the same name every time; for a writer that holds a lock
    kHidden,    // .NAME.PID.tmp: hidden on POSIX systems, ending in .tmp, unique to the process
};

// The file that a replacement of path writes: path itself when a regular file or nothing stands
// there yet; where path's symbolic links lead when it is one (a link's relative target counts
// from the link's own folder; the file at the end need not exist yet). Nothing when anything else
// stands there (a folder, a device, a FIFO, a socket), or the links cannot be followed; why then
// says so ("it is a FIFO, not a regular file"). On Windows: a folder or a device is refused and a
// symbolic link followed to its final path.
std::optional<std::string> ReplacedFile(const std::string &path, std::string &why);

// Why a replacement failed.
struct ReplaceFailure {
    std::string temporary;  // the temporary file when writing it failed; else empty
    std::string reason;     // the system's reason
};

// Replaces the file at path with text so that a reader sees the old file whole or the new one
// whole, also after a crash: text goes into the temporary file, which is flushed to the disk and
// then renamed over the file (MoveFileEx, replacing and writing through, on Windows). The file is
// ReplacedFile(path): a symbolic link stays and its target is replaced in the target's folder;
// where ReplacedFile refuses, nothing is written (temporary then empty). No temporary file is left
// behind, whatever the outcome. Returns nothing on success.
std::optional<ReplaceFailure> ReplaceWholeFile(const std::string &path, const std::string &text,
                                               Temporary temporary);

// An exclusive advisory lock on a file, held until the object is destroyed or the process ends.
class FileLock {
  public:
    // Locks path, creating it when missing, without waiting. Null when it cannot: in_use when
    // another holder has it (another process, or another lock in this one), else the system's
    // reason in why.
    static std::unique_ptr<FileLock> Take(const std::string &path, bool &in_use, std::string &why);
    // Takes over handle, an open file this process has locked.
    explicit FileLock(intptr_t handle) : handle_(handle) {}
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

  private:
    intptr_t handle_;  // the open file: a descriptor, or a Windows HANDLE
};

}  // namespace ktr7::files

#endif  // KTR7_FILES_H
