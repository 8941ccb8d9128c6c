// Bus and identification commands: the QMB slot the adapter addresses, the scan for the device,
// and the firmware and product identification.
#include <cstring>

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

void GetFirmwareDate(Program &program) {
    Debug(program, "Getting firmware date:\n");
    char date[KTR_7_FW_DATE_SIZE] = "";
    if (KTR_7_FW_Date(date) != 0) return Fail(program, "KTR_7_FW_Date");
    program.console.Write(Format("Firmware date: %s\n", date));
}

void GetFirmwareVersion(Program &program) {
    Debug(program, "Getting firmware version:\n");
    uint16_t version = 0;
    if (KTR_7_FW_Ver(&version) != 0) return Fail(program, "KTR_7_FW_Ver");
    program.console.Write(Format("Firmware version: %u-%02u\n", static_cast<unsigned>(version >> 8),
                                 static_cast<unsigned>(version & 0xFF)));
}

void GetProductId(Program &program) {
    Debug(program, "Getting product identification:\n");
    char id[KTR_7_PROD_ID_SIZE] = "";
    if (KTR_7_Prod_ID(id) != 0) return Fail(program, "KTR_7_Prod_ID");
    program.console.Write(Format("Product identification: %s\n", id));
}

void GetProductNumber(Program &program) {
    Debug(program, "Getting product number:\n");
    uint32_t number = 0;
    if (KTR_7_Prod_No(&number) != 0) return Fail(program, "KTR_7_Prod_No");
    program.console.Write(Format("Product number: %u\n", number));
}

}  // namespace ktr7test
