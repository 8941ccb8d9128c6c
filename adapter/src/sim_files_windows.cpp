/*
 * Implements the same file helpers on Windows with CreateFileA, FlushFileBuffers and MoveFileExA.
 * The lock is a LockFileEx lock held through an open handle, which FileLock stores as intptr_t.
 * Reason turns each system error code into the text that every failure message carries.
 */
#include <windows.h>

#include <string>

#include "sim_files.h"

namespace ostrel {
namespace {

// The system's text for error, without its line end.
std::string Reason(DWORD error) {
    char text[256] = {};
    // FormatMessageA returns 0 when it has no text; the empty reason then falls back to the
    // numbered text below.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // Trailing line ends, spaces and periods are stripped, so the reason can be joined into a
    // longer message.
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
        // WriteFile takes a DWORD count, so a text larger than 0x10000000 bytes is written in
        // chunks of at most that size.
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why) {
    // The broad share mode lets this read succeed while another handle, such as a FileLock's, has
    // the file open.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        why = Reason(error);
        // Only ERROR_FILE_NOT_FOUND is kMissing. A missing folder on the path gives another code
        // and counts as a failure.
        return error == ERROR_FILE_NOT_FOUND ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    std::string read;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            why = Reason(GetLastError());
            CloseHandle(file);
            return ReadOutcome::kFailed;
        }
        if (got == 0) break;
        read.append(buffer, got);
    }
    CloseHandle(file);
    text = std::move(read);
    return ReadOutcome::kRead;
}

std::string ReplaceWholeFile(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".tmp";
    // Share mode 0 keeps other handles off the temporary file while it is written, and
    // CREATE_ALWAYS truncates a stale one.
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return temporary + ": " + Reason(GetLastError());
    const bool written = WriteAll(file, text) && FlushFileBuffers(file);
    // The error is read before CloseHandle can change it. It is used only when the write or flush
    // failed.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileA(temporary.c_str());
        return temporary + ": " + Reason(error);
    }
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite path. MOVEFILE_WRITE_THROUGH makes the
    // call return only once the move is on the disk.
    if (!MoveFileExA(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::string why = Reason(GetLastError());
        DeleteFileA(temporary.c_str());
        return why;
    }
    return {};
}

std::unique_ptr<FileLock> FileLock::Take(const std::string &path, bool &in_use, std::string &why) {
    in_use = false;
    // OPEN_ALWAYS creates a missing lock file. The broad share mode lets a second opener reach
    // LockFileEx and be refused there, not at the open.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = Reason(GetLastError());
        return nullptr;
    }
    // The lock belongs to this handle: a second handle, in this process too, is refused.
    OVERLAPPED whole = {};
    // Locks one byte at the offset the zeroed OVERLAPPED gives, which is zero. Every holder locks
    // that same byte, so it serves as a lock on the whole file; LOCKFILE_FAIL_IMMEDIATELY returns
    // at once instead of waiting.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        // Both of these codes count as another holder. Any other error is a plain failure.
        in_use = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        why = Reason(error);
        CloseHandle(file);
        return nullptr;
    }
    // The handle now belongs to the FileLock, whose destructor closes it.
    return std::make_unique<FileLock>(reinterpret_cast<intptr_t>(file));
}

FileLock::~FileLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // releases the lock
}

}  // namespace ostrel
