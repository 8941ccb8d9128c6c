// Key codes: what the console delivers for one key press, and the names of the keys. A key that
// produces a character has that character's code, 1 to 255. A key that produces none (a function
// key, a cursor or editing key, an Alt combination) is an extended key: 256 plus the PC keyboard's
// extended code for it, so that it never equals a character's code (the Up key, extended code 72,
// is never "H").
#ifndef KTR7TEST_KEYS_H
#define KTR7TEST_KEYS_H

namespace ktr7test {

// What the console delivers once the input has ended, and from then on.
inline constexpr int kEndOfInput = -1;

inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyHelp = '?';

inline constexpr int kExtendedKeyBase = 256;

// The PC keyboard's extended codes of the keys the consoles tell apart. An Alt combination has
// the code of its key's place on the keyboard (key_decoder.cpp).
enum ExtendedCode : int {
    kCtrlAt = 3,  // Ctrl+@, the NUL byte
    kShiftTab = 15,
    kF1 = 59,  // F1 to F10 follow one another: 59 to 68
    kHome = 71,
    kUp = 72,
    kPageUp = 73,
    kLeft = 75,
    kKeypadCentre = 76,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPageDown = 81,
    kInsert = 82,
    kDelete = 83,
    kF11 = 133,
    kF12 = 134,
    kUnknownKey = 0xFF,  // a key sequence the console does not know: no command matches it
};

// The key code of the extended key with that extended code (its low 8 bits, as the PC's).
constexpr int ExtendedKey(int extended_code) {
    return kExtendedKeyBase + (extended_code & 0xFF);
}

}  // namespace ktr7test

#endif  // KTR7TEST_KEYS_H
