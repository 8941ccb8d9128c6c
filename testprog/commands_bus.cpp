// Bus commands: the QMB slot the adapter addresses and the scan for the device.
#include "KTR-7.h"
#include "Ostrel.h"
#include "commands.h"
#include "number_entry.h"
#include "number_parse.h"
#include "output.h"
#include "slots.h"

namespace ktr7test {
namespace {

// The slot entry takes one word of at most this many characters.
constexpr std::size_t kLongestSlotWord = 10;

void WrongSlot(Program &program) {
    program.console.Write(
        Format("Wrong value specified! The QMB slot number must be lower than %Xh (%u)\n",
               ktr7::kSlotCount, ktr7::kSlotCount));
}

}  // namespace

void GetSlot(Program &program) {
    Debug(program, "Getting the QMB slot number:\n");
    uint8_t slot = 0;
    if (Ostrel_GetSlot(&slot, 1, 0) != 0) return Fail(program, "Ostrel_GetSlot");
    program.console.Write(Format("QMB slot number: %02Xh (%u)\n", slot, slot));
}

// A word that is too long or no number, like a number of 256 or more, is refused before
// anything is sent: cutting a long word short would select a slot the operator did not type.
void SetSlot(Program &program) {
    Debug(program, "Setting the QMB slot number:\n");
    program.console.Write("Enter the new QMB slot number: ");
    const std::optional<std::string> word = ReadEntryWord(program.console);
    if (!word) return;  // the input has ended: nothing to set
    // No "-": a negative word would wrap around to a slot (-FFFFFFFFh to 1).
    const std::optional<int64_t> entry = word->size() > kLongestSlotWord
                                             ? std::nullopt
                                             : ktr7::ParseIntegral(*word, ktr7::Sign::kRefused);
    if (!entry || *entry > ktr7::kLastSlot) return WrongSlot(program);
    const auto slot = static_cast<unsigned>(*entry);
    if (Ostrel_SetSlot(static_cast<uint8_t>(slot), 1, 0) != 0)
        return Fail(program, "Ostrel_SetSlot");
    Debug(program, Format("QMB slot number set to %02Xh (%u)\n", slot, slot));
}

void ScanBus(Program &program) {
    Debug(program, "Scanning the bus for the device:\n");
    uint8_t present = 0;
    const int32_t result = KTR_7_Check(&present);
    // The result or the error starts on a cleared row, where the console can place the cursor;
    // elsewhere (a dumb terminal, a file, a pipe) where the cursor stands.
    if (program.console.CanPlaceCursor()) {
        program.console.MoveToColumn(1);
        program.console.ClearToEndOfRow();
    }
    if (result != 0) return Fail(program, "KTR_7_Check");
    program.console.Write(Format("Device %s\n", present != 0 ? "found" : "not found"));
    Debug(program, "Scan finished\n");
}

}  // namespace ktr7test
