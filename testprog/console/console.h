// The console as the program's logic sees it: standard output, single keys without echo, line
// entries with echo, the cursor's column, the screen's width and changes, a millisecond clock and
// a short sleep. The logic uses nothing else of the terminal, so it runs unchanged on a real
// terminal and against a scripted console in tests. One implementation per platform lives beside
// this file.
#ifndef KTR7TEST_CONSOLE_H
#define KTR7TEST_CONSOLE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "keys.h"

namespace ktr7test {

// Thrown by a console whose standard output cannot be written or whose standard input cannot be
// read (other than by its end): the program cannot go on unseen, sending commands to the device
// whose results nobody sees. The console has put its terminal back; what() names the stream, as
// one of the two texts below, and the reason after a colon.
class StreamFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
inline constexpr char kCannotRead[] = "cannot read standard input";
inline constexpr char kCannotWrite[] = "cannot write standard output";

class Console {
  public:
    virtual ~Console() = default;

    // Standard output: text appears in the order written, and is on the screen before the
    // console next waits for input.
    virtual void Write(std::string_view text) = 0;

    // Output written directly at the cursor, in order with Write.
    virtual void WriteAtCursor(std::string_view text) = 0;

    // Whether a key press is waiting, without taking it. True as well once the input has ended,
    // so that the next ReadKey reports it.
    virtual bool KeyWaiting() = 0;

    // Takes one key press without echo, waiting for one if none is waiting, and returns its code
    // (keys.h): a character's code, 1 to 255, or an extended key's, 256 plus its extended code.
    // kEndOfInput once the input has ended.
    virtual int ReadKey() = 0;

    // Takes one line typed with echo and line editing, without its line end; false when the
    // input ends before anything was typed. Keys typed ahead are part of the line.
    virtual bool ReadLine(std::string &line) = 0;

    // The cursor's column, 1 for the first.
    virtual int CursorColumn() = 0;

    // Moves the cursor to column (1-based) of the row it is in.
    virtual void MoveToColumn(int column) = 0;

    // Clears the cursor's row from the cursor to its end; the cursor stays.
    virtual void ClearToEndOfRow() = 0;

    // Whether the console reports and places the cursor, so that CursorColumn, MoveToColumn and
    // ClearToEndOfRow act on the screen. False for output to a file or a pipe, and for a terminal
    // that declares it cannot (a dumb terminal, or one that does not name its kind).
    virtual bool CanPlaceCursor() = 0;

    // The screen's width in columns; 0 when the output is no screen or the screen does not tell.
    virtual int Width() = 0;

    // Whether the screen may have changed under the program since the previous call: it was
    // resized, or the program was stopped and continued (Ctrl+Z, fg) and others wrote on it
    // meanwhile. Each change is reported once.
    virtual bool ScreenChanged() = 0;

    // The degree sign in the console's character set.
    virtual std::string_view DegreeSign() = 0;

    // Milliseconds since the console was made; differences are taken modulo 2^32.
    virtual uint32_t Milliseconds() = 0;

    // Waits one millisecond, or less when a key press arrives meanwhile.
    virtual void Sleep1ms() = 0;

    // Whether a key press is waiting (as KeyWaiting); if none is, waits one millisecond first
    // (as Sleep1ms). A console may tell of a key that arrived during the wait at once, or only at
    // the next call.
    virtual bool KeyWaitingOrPause() {
        if (KeyWaiting()) return true;
        Sleep1ms();
        return false;
    }

    // Waits, without a time limit and without using the processor, until a key press is
    // waiting or the input has ended.
    virtual void WaitForKey() = 0;
};

}  // namespace ktr7test

#endif  // KTR7TEST_CONSOLE_H
