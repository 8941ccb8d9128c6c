#include "uptime_display.h"

#include <array>
#include <string>
#include <string_view>

#include "KTR-7.h"
#include "key_loop.h"
#include "uptime_format.h"

namespace ktr7test {
namespace {

// The uptime and the difference are written when the uptime has moved on by more than this
// since they were last written, the rate when more than kRateIntervalMs have passed.
constexpr double kUptimeStep = 0.01;
constexpr uint32_t kRateIntervalMs = 100;
// After a failed query: how long to wait, watching for Esc, before the next attempt.
constexpr int kRetryPauseMs = 100;
constexpr double kNoSampleYet = -1.0;

// The values of the label row, in its order.
enum Field : std::size_t { kUptime, kDifference, kRate, kFieldCount };

// The label row: each value stands behind its label. The blanks before the second and third
// label are the field of the value before them; the rate's field is the rest of the row.
constexpr std::string_view kFieldBlanks = "               ";
constexpr std::array<std::string_view, kFieldCount> kLabels = {
    "Device uptime: ",
    "Diff. to PC/s: ",
    "Queries/s: ",
};

std::string DifferenceText(double seconds) {
    return Format("%5.2lfs", seconds);
}

std::string RateText(double per_second) {
    return Format("%.2lf", per_second);
}

// Where the values are written: the cursor column behind each label.
using Columns = std::array<int, kFieldCount>;

Columns WriteLabels(Console &console) {
    Columns columns{};
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        const std::string_view before = field == 0 ? std::string_view() : kFieldBlanks;
        console.WriteAtCursor(std::string(before) + std::string(kLabels[field]));
        columns[field] = console.CursorColumn();
    }
    return columns;
}

// Writes a value over its field, and blanks over the rest of the field, so that nothing of a
// longer value written before stays behind it. A value longer than its field is written whole.
void WriteField(Console &console, const Columns &columns, Field field, const std::string &text) {
    console.MoveToColumn(columns[field]);
    if (field + 1 == kFieldCount) {
        console.WriteAtCursor(text);
        console.ClearToEndOfRow();
        return;
    }
    const int next_label = columns[field + 1] - static_cast<int>(kLabels[field + 1].size());
    const int room = next_label - columns[field];
    const int blanks = room - static_cast<int>(text.size());
    console.WriteAtCursor(blanks > 0 ? text + std::string(static_cast<std::size_t>(blanks), ' ')
                                     : text);
}

// Takes one waiting key code and tells whether it ends the display: Esc, or the end of the
// input. A key without a character comes as two codes, taken one per pass; its second code is
// never Esc, whatever its value.
class EscWatch {
  public:
    bool Ended(Console &console) {
        const int code = console.ReadKey();
        const bool second_half = after_prefix_;
        after_prefix_ = !second_half && code == 0;
        return code == kEndOfInput || (code == kKeyEsc && !second_half);
    }

  private:
    bool after_prefix_ = false;
};

}  // namespace

UptimeDisplayRun RunUptimeDisplay(Program &program) {
    Console &console = program.console;
    if (!program.quiet()) Print(console, "Press 'Esc' to quit\n");
    const Columns columns = WriteLabels(console);

    uint32_t queries = 0;
    const uint32_t start = console.Milliseconds();
    uint32_t last_rate = start;
    uint32_t difference_start = start;  // where the PC's time in the difference counts from
    double first_sample = kNoSampleYet;
    EscWatch esc;
    for (;;) {
        if (KTR_7_GetUptime(&program.uptime_sample) != 0) {
            Fail(program, "KTR_7_GetUptime");
            // While the device does not answer: a pause between attempts, Esc still heard.
            bool ended = false;
            for (int waited = 0; waited < kRetryPauseMs && !ended; ++waited) {
                if (console.KeyWaiting()) {
                    ended = esc.Ended(console);
                } else {
                    console.Sleep1ms();
                }
            }
            if (ended) break;
            continue;
        }
        ++queries;
        const uint32_t now = console.Milliseconds();
        const double sample = program.uptime_sample;
        if (first_sample == kNoSampleYet) first_sample = sample;
        // An uptime below the one shown last: the device has restarted, or its uptime has
        // wrapped, since then. It is shown at once, and from now on the difference counts from
        // this sample and this moment. The query count and the rate go on.
        const bool restarted = sample < program.last_shown_uptime;
        if (restarted) {
            first_sample = sample;
            difference_start = now;
        }

        if (restarted || sample - program.last_shown_uptime > kUptimeStep) {
            WriteField(console, columns, kUptime, FormatUptime(sample));
            program.last_shown_uptime = sample;
            // The device's uptime gained since its first sample, less the PC's time since the
            // start of the display (or the restart); millisecond differences wrap modulo 2^32.
            const double pc_seconds = static_cast<uint32_t>(now - difference_start) * 0.001;
            WriteField(console, columns, kDifference,
                       DifferenceText((sample - first_sample) - pc_seconds));
        }
        if (static_cast<uint32_t>(now - last_rate) > kRateIntervalMs) {
            const double rate = queries * 1000.0 / static_cast<uint32_t>(now - start);
            WriteField(console, columns, kRate, RateText(rate));
            last_rate = now;
        }

        if (console.KeyWaiting()) {
            if (esc.Ended(console)) break;
        } else {
            console.Sleep1ms();
        }
    }
    Print(console, "\n");
    return {queries, static_cast<uint32_t>(console.Milliseconds() - start)};
}

}  // namespace ktr7test
