// Turns the bytes a terminal sends for one key into that key's code (keys.h): a character (1 to
// 255), or an extended key (a key without a character), 256 plus its PC extended code.
//
// Sequences understood, with the keys they stand for (keys.h names their extended codes; ESC is
// 0x1B; parameters such as "1;5" for modifiers are ignored):
//   ESC [ A/B/C/D, ESC O A/B/C/D       Up, Down, Right, Left
//   ESC [ H/F, ESC O H/F               Home, End
//   ESC [ E, ESC O E                   keypad centre
//   ESC [ Z                            Shift+Tab
//   ESC [ n ~ (also $ ^ @ for rxvt)    1/7 Home, 2 Insert, 3 Delete, 4/8 End, 5 Page Up,
//                                      6 Page Down, 11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12
//   ESC O P/Q/R/S, ESC [ 1;m P/Q/R/S   F1-F4
//   ESC [ [ A-E                        F1-F5 (Linux console)
//   ESC c (c not [ or O, not ESC)      Alt with that key: the PC's Alt code for letters, digits,
//                                      - and =, kUnknownKey otherwise
//   ESC ESC [ ..., ESC ESC O ...       Alt with the key of that sequence, as rxvt-like terminals
//                                      send it; ESC ESC otherwise is Esc, then what follows
// Any other CSI (ESC [ parameters intermediates final) or SS3 sequence is consumed whole and
// becomes the extended key kUnknownKey, which no command matches. A NUL byte is Ctrl+@, the
// extended key 3, as on the PC.
//
// A lone ESC is the Esc key only once no more bytes can belong to it: the caller passes
// complete = true after a short wait without further input, or at the end of input.
//
// Only a keyboard sends Alt as an ESC prefix. Input from a pipe or a file has no timing to tell
// the two apart and no Alt key: there, with alt_prefix false, an ESC that does not start a CSI
// or SS3 sequence is the Esc key, and the byte after it is a key of its own.
#ifndef KTR7TEST_KEY_DECODER_H
#define KTR7TEST_KEY_DECODER_H

#include <cstddef>
#include <string_view>

#include "keys.h"

namespace ktr7test {

struct DecodedKey {
    std::size_t length = 0;  // the bytes the key takes up; 0: incomplete, more bytes may follow
    int code = 0;            // the key's code

    bool incomplete() const { return length == 0; }
};

// Decodes the key at the start of input (not empty). With complete false, a prefix that more
// bytes could extend into a longer sequence is incomplete.
DecodedKey DecodeKey(std::string_view input, bool complete, bool alt_prefix = true);

// The terminal's answer to a cursor position query (ESC [ 6 n): ESC [ row ; column R.
struct PositionReport {
    std::size_t offset = 0;  // where the answer starts in the input
    std::size_t length = 0;  // 0: no complete answer in the input
    int row = 0;
    int column = 0;
};
PositionReport FindPositionReport(std::string_view input);

}  // namespace ktr7test

#endif  // KTR7TEST_KEY_DECODER_H
