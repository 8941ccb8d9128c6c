// The file system on Windows.
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "files.h"

namespace ktr7::files {
namespace {

// The system's text for error, without its line end and full stop.
std::string SystemErrorText(DWORD error) {
    // The buffer starts zeroed and FormatMessageA returns 0 when it has no text for the code, so
    // length 0 gives an empty reason and the numeric fallback below.
    char text[512] = {};
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves any %1-style placeholders in the text as they are,
    // since no arguments are passed; language 0 takes the system's default.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // System messages end in a full stop and CR LF, so "Access is denied.\r\n" becomes "Access is
    // denied" and can be embedded in a longer sentence.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

// Writes all of text to file, however the system splits it.
bool WriteAll(HANDLE file, const std::string &text) {
    const char *at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        // Each call writes at most 0x10000000 bytes, so the count always fits the DWORD that
        // WriteFile takes, even for a string larger than a DWORD can hold.
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        // A success that wrote nothing would loop forever, so it counts as a failure too.
        if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
        left -= written;
    }
    return true;
}

// A drive path as GetFinalPathNameByHandle gives it (\\?\C:\...) without that prefix.
std::string WithoutLongPrefix(std::string path) {
    constexpr char kLongPrefix[] = "\\\\?\\";
    // Only the drive form is shortened: "\\?\C:\a" becomes "C:\a". A UNC form such as
    // "\\?\UNC\..." has no colon at index 5 and keeps its prefix.
    if (path.rfind(kLongPrefix, 0) == 0 && path.size() > 6 && path[5] == ':') path.erase(0, 4);
    return path;
}

std::string TemporaryPath(const std::string &path, Temporary temporary) {
    if (temporary == Temporary::kSuffixed) return path + ".tmp";
    // The unsuffixed form puts a dot before the name and the process id after it, accepting either
    // slash: "dir\f.txt" in process 42 gives "dir\.f.txt.42.tmp".
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, name) + "." + path.substr(name) + "." +
           std::to_string(static_cast<long>(GetCurrentProcessId())) + ".tmp";
}

}  // namespace

std::string ErrorText(int error_number) {
    // Takes a C runtime errno value, not a Windows error code, so the text comes from strerror
    // rather than from the system.
    return std::strerror(error_number);
}

std::string LastErrorText() {
    return SystemErrorText(GetLastError());
}

ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why) {
    // The sharing flags let other processes keep reading, writing or deleting the file while it is
    // read here.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        why = SystemErrorText(error);
        // Only a missing file counts as kMissing; a missing folder on the path
        // (ERROR_PATH_NOT_FOUND) is kFailed.
        return error == ERROR_FILE_NOT_FOUND ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    std::string read;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            why = LastErrorText();
            CloseHandle(file);
            return ReadOutcome::kFailed;
        }
        // A successful read of zero bytes is the end of the file.
        if (got == 0) break;
        read.append(buffer, got);
    }
    CloseHandle(file);
    // The caller's text is set only on success and stays as it was on any failure.
    text = std::move(read);
    return ReadOutcome::kRead;
}

std::optional<std::string> ReplacedFile(const std::string &path, std::string &why) {
    // Opened for no access at all, which a folder (with backup semantics) and a device allow too;
    // a symbolic link is followed.
    const HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A path that does not exist yet is its own target, so a new file can be created.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return path;
        why = SystemErrorText(error);
        return std::nullopt;
    }
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::string final_path = path;
    // The path is resolved only when it names a reparse point. The replacement then goes to the
    // link's target and leaves the link in place.
    if (type == FILE_TYPE_DISK && !folder &&
        (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        char resolved[MAX_PATH] = "";
        const DWORD length =
            GetFinalPathNameByHandleA(file, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
        // A length at or beyond the buffer size means the final path did not fit, and the path as
        // given is kept.
        if (length > 0 && length < sizeof resolved) final_path = WithoutLongPrefix(resolved);
    }
    CloseHandle(file);
    if (type != FILE_TYPE_DISK || folder) {
        // Builds a reason such as "it is a pipe, not a regular file".
        why = std::string("it is ") +
              (folder                   ? "a folder"
               : type == FILE_TYPE_PIPE ? "a pipe"
               : type == FILE_TYPE_CHAR ? "a device"
                                        : "not a file") +
              ", not a regular file";
        return std::nullopt;
    }
    return final_path;
}

std::optional<ReplaceFailure> ReplaceWholeFile(const std::string &path, const std::string &text,
                                               Temporary temporary) {
    std::string refused;
    const std::optional<std::string> replaced = ReplacedFile(path, refused);
    // An empty path in the failure means it concerns the target, not the temporary file.
    if (!replaced) return ReplaceFailure{"", refused};
    // The temporary file is named beside the resolved target, so the move below stays within one
    // folder.
    const std::string written_path = TemporaryPath(*replaced, temporary);
    // CREATE_ALWAYS truncates a leftover temporary file of the same name, and sharing 0 keeps
    // others out while it is written.
    const HANDLE file = CreateFileA(written_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReplaceFailure{written_path, LastErrorText()};
    // The data is flushed before the rename, so the new name never points at unwritten content.
    const bool written = WriteAll(file, text) && FlushFileBuffers(file);
    // The error is taken before CloseHandle, which could overwrite it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileA(written_path.c_str());
        return ReplaceFailure{written_path, SystemErrorText(error)};
    }
    // Replacing the target in one move means readers see either the old or the new whole file. If
    // the move fails, the temporary file is removed and the target is left as it was.
    if (!MoveFileExA(written_path.c_str(), replaced->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string why = LastErrorText();
        DeleteFileA(written_path.c_str());
        return ReplaceFailure{"", why};
    }
    // No failure means the file was replaced.
    return std::nullopt;
}

std::unique_ptr<FileLock> FileLock::Take(const std::string &path, bool &in_use, std::string &why) {
    in_use = false;
    // OPEN_ALWAYS creates the lock file if it does not exist, so the first taker needs nothing
    // prepared.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastErrorText();
        return nullptr;
    }
    // The lock belongs to this handle: a second handle, in this process too, is refused.
    OVERLAPPED whole = {};
    // Locks one byte at offset 0 (the zeroed OVERLAPPED) exclusively, and returns at once instead
    // of waiting for another holder.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        // in_use separates contention for the lock from every other failure.
        in_use = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        CloseHandle(file);
        why = SystemErrorText(error);
        return nullptr;
    }
    // Memory running out here must not leave the lock held by a handle no one closes.
    try {
        return std::make_unique<FileLock>(reinterpret_cast<intptr_t>(file));
    } catch (...) {
        CloseHandle(file);
        throw;
    }
}

FileLock::~FileLock() {
    // The FileLock owns the handle from Take onward.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // releases the lock
}

}  // namespace ktr7::files
