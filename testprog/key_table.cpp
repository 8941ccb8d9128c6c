#include "key_table.h"

#include <array>
#include <string_view>

#include "commands.h"

namespace ktr7test {
namespace {

using ktr7::Quantity;

// In the order of the help. No key code matches two bindings (checked below), so the order in
// which they are tested does not matter. Esc and "?" are the loop's own: listed for the help.
constexpr std::array<KeyBinding, 25> kKeyTable = {{
    {'Q', Match::kEitherCase, ScanBus, "'q' to scan QMB for the device,"},
    {'o', Match::kExact, GetSlot, "'o/O' to get/set QMB slot number,"},
    {'O', Match::kExact, SetSlot},
    {'l', Match::kExact, GetSetting<Quantity::kLaserState>, "'l/L' to get/set laser state,"},
    {'L', Match::kExact, SetSetting<Quantity::kLaserState>},
    {'i', Match::kExact, GetSetting<Quantity::kLaserIntensity>,
     "'i/I' to get/set laser intensity,"},
    {'I', Match::kExact, SetSetting<Quantity::kLaserIntensity>},
    {'h', Match::kExact, GetSetting<Quantity::kLaserDutyCycle>,
     "'h/H' to get/set laser duty cycle,"},
    {'H', Match::kExact, SetSetting<Quantity::kLaserDutyCycle>},
    {'s', Match::kExact, GetSetting<Quantity::kLaserPhase>, "'s/S' to get/set laser phase,"},
    {'S', Match::kExact, SetSetting<Quantity::kLaserPhase>},
    {'a', Match::kExact, GetSetting<Quantity::kDetectorAmplification>,
     "'a/A' to get/set PSD amplification,"},
    {'A', Match::kExact, SetSetting<Quantity::kDetectorAmplification>},
    {'t', Match::kExact, GetDecoderConfiguration, "'t/T' to get/set decoder configuration,"},
    {'T', Match::kExact, SetDecoderConfiguration},
    {'K', Match::kEitherCase, GetReadout<Readout::kHousekeeping>, "'k' to get housekeeping data,"},
    {'C', Match::kEitherCase, GetReadout<Readout::kClocks>, "'c' to get clock frequencies,"},
    {'D', Match::kEitherCase, GetReadout<Readout::kFirmwareDate>, "'d' to get firmware date,"},
    {'V', Match::kEitherCase, GetReadout<Readout::kFirmwareVersion>,
     "'v' to get firmware version,"},
    {'P', Match::kEitherCase, GetReadout<Readout::kProductId>,
     "'p' to get product identification,"},
    {'N', Match::kEitherCase, GetReadout<Readout::kProductNumber>, "'n' to get product number,"},
    {'u', Match::kExact, GetReadout<Readout::kUptime>, "'u/U' to get uptime, U: continuously,",
     true},
    {'U', Match::kExact, ShowUptimeContinuously},
    {kKeyEsc, Match::kExact, nullptr, "'Esc' to stop,"},
    {kKeyHelp, Match::kExact, nullptr, "'?' for this help..."},
}};

// Every code a console delivers for a key press: characters and extended keys.
constexpr int kKeyCodeEnd = kExtendedKeyBase + 256;

constexpr bool NoKeyMatchesTwoBindings() {
    for (int key = 0; key < kKeyCodeEnd; ++key) {
        int bindings = 0;
        for (const KeyBinding &binding : kKeyTable)
            bindings += Matches(binding, key) ? 1 : 0;
        if (bindings > 1) return false;
    }
    return true;
}
static_assert(NoKeyMatchesTwoBindings(), "a key code must not match two bindings");

// The help: its first line, the keys' entries two to a line in their table order, the note on
// numbers. A line's first entry is padded to the column of the second.
constexpr std::string_view kHelpHead =
    "Press (if not explicitly specified, the case doesn't matter):\n";
constexpr std::string_view kHelpNote =
    "Note:\n"
    "  Integral values can be entered in decimal, hexadecimal, or binary formats.\n"
    "  The hexadecimal format can be specified by the postfix 'h', the binary format\n"
    "  by 'b'. Example: 123, 7Bh, and 1111011b specify the same number.\n";
constexpr std::string_view kHelpIndent = "    ";
constexpr std::size_t kHelpColumn = 36;  // the width of a line's first entry with its padding

// Puts characters into text, or only counts them when text is null.
class HelpWriter {
  public:
    constexpr explicit HelpWriter(char *text) : text_(text) {}
    constexpr void Put(char c) {
        if (text_ != nullptr) text_[size_] = c;
        ++size_;
    }
    constexpr void Put(std::string_view text) {
        for (const char c : text)
            Put(c);
    }
    constexpr std::size_t size() const { return size_; }

  private:
    char *text_;
    std::size_t size_ = 0;
};

// Writes the help into text (null: only counts it); returns its length.
constexpr std::size_t WriteHelp(char *text) {
    HelpWriter help(text);
    help.Put(kHelpHead);
    bool line_open = false;      // a line holds its first entry so far
    std::size_t open_entry = 0;  // that entry's length
    for (const KeyBinding &binding : kKeyTable) {
        if (binding.help == nullptr) continue;
        const std::string_view entry = binding.help;
        if (line_open && !binding.help_line_of_its_own) {
            for (std::size_t column = open_entry; column < kHelpColumn; ++column)
                help.Put(' ');
            help.Put(entry);
            help.Put('\n');
            line_open = false;
            continue;
        }
        if (line_open) help.Put('\n');
        help.Put(kHelpIndent);
        help.Put(entry);
        line_open = !binding.help_line_of_its_own;
        open_entry = entry.size();
        if (!line_open) help.Put('\n');
    }
    if (line_open) help.Put('\n');
    help.Put(kHelpNote);
    return help.size();
}

constexpr std::size_t kHelpLength = WriteHelp(nullptr);

constexpr std::array<char, kHelpLength + 1> BuildHelp() {
    std::array<char, kHelpLength + 1> text{};
    WriteHelp(text.data());
    return text;
}

constexpr std::array<char, kHelpLength + 1> kHelp = BuildHelp();

}  // namespace

// Shown as it stands: it holds no format conversions.
const char *const kHelpText = kHelp.data();

KeyTable ProgramKeys() {
    return {kKeyTable.data(), kKeyTable.size(), kHelpText};
}

}  // namespace ktr7test
