#include "uptime_display.h"

#include <array>
#include <string>
#include <string_view>

#include "KTR-7.h"
#include "console/keys.h"
#include "output.h"
#include "uptime_format.h"

namespace ktr7test {
namespace {

// The uptime and the difference are written when the uptime has moved on by more than this
// since they were last written, the rate when more than kRateIntervalMs have passed.
constexpr double kUptimeStep = 0.01;
constexpr uint32_t kRateIntervalMs = 100;
// The plain form writes a line once more than this has passed since its last line (the first
// once the rate is due).
constexpr uint32_t kPlainLineIntervalMs = 1000;
// After the screen changed, the display writes nothing until it has stayed as it is for more
// than this: a window being dragged to a new size changes it many times a second.
constexpr uint32_t kScreenSettleMs = 100;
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
// The room the rate needs behind its label: "%.2lf" of any rate below a million a second.
constexpr std::size_t kRateRoom = 9;
// The width the label row needs with the rate's room: the values are written in place only on a
// screen this wide (80 columns).
constexpr int kLabelRowWidth =
    static_cast<int>(kLabels[kUptime].size() + kFieldBlanks.size() + kLabels[kDifference].size() +
                     kFieldBlanks.size() + kLabels[kRate].size() + kRateRoom);

using Values = std::array<std::string, kFieldCount>;

std::string DifferenceText(double seconds) {
    return Format("%5.2lfs", seconds);
}

std::string RateText(double per_second) {
    return Format("%.2lf", per_second);
}

// The plain form: the labels with their values as a line of text, laid out as the label row
// with each value in its field (one blank at least after a longer value). On a screen narrower
// than that the line is broken before a label that would not fit (width 0: never).
std::string PlainLines(const Values &values, int width) {
    std::string text;
    std::string line;
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        const std::string pair = std::string(kLabels[field]) + values[field];
        if (!line.empty()) {
            const std::size_t previous = values[field - 1].size();
            const std::size_t gap =
                previous < kFieldBlanks.size() ? kFieldBlanks.size() - previous : 1;
            if (width > 0 && line.size() + gap + pair.size() > static_cast<std::size_t>(width)) {
                text += line + "\n";
                line.clear();
            } else {
                line.append(gap, ' ');
            }
        }
        line += pair;
    }
    return text + line + "\n";
}

// Takes one waiting key and tells whether it ends the display: Esc, or the end of the input.
// Any other key is dropped.
bool EndsDisplay(Console &console) {
    const int key = console.ReadKey();
    return key == kKeyEsc || key == kEndOfInput;
}

// The display writes its values in place over the label row where the console can place the
// cursor and the row fits on the screen; anywhere else (a file, a pipe, a dumb or a narrow
// terminal) it writes them as plain lines of text, one a second.
class UptimeDisplay {
  public:
    explicit UptimeDisplay(Program &program) : program_(program), console_(program.console) {}
    UptimeDisplayRun Run();

  private:
    enum class Form { kInPlace, kPlain };

    void LayOut();
    void LayOutAgain();
    void Take(double sample, uint32_t now);
    void ShowInPlace(double sample, uint32_t now, bool restarted);
    void ShowPlain(double sample, uint32_t now);
    void WriteField(Field field, const std::string &text);
    double Difference(double sample, uint32_t now) const;
    double Rate(uint32_t now) const;
    bool FailedPassEnds();

    Program &program_;
    Console &console_;
    Form form_ = Form::kPlain;
    int width_ = 0;                           // the screen's width when the form was chosen
    std::array<int, kFieldCount> columns_{};  // in place: the cursor column behind each label
    uint32_t queries_ = 0;                    // successful queries since the start
    uint32_t start_ = 0;
    uint32_t last_rate_ = 0;         // when the rate was last written
    uint32_t difference_start_ = 0;  // where the PC's time in the difference counts from
    double first_sample_ = kNoSampleYet;
    bool rate_shown_ = false;
    bool rewrite_ = false;   // a new label row awaits its values
    bool settling_ = false;  // the screen has changed and the display waits for it to settle
    uint32_t last_change_ = 0;
    uint32_t last_line_ = 0;  // plain form: when the last line was written
    bool line_written_ = false;
};

// Chooses the form for the screen as it is now; in place, writes the label row and takes each
// value's column from the cursor behind its label. A screen that does not tell its width is
// taken to have the usual 80 columns.
void UptimeDisplay::LayOut() {
    width_ = console_.Width();
    const bool fits = width_ == 0 || width_ >= kLabelRowWidth;
    form_ = console_.CanPlaceCursor() && fits ? Form::kInPlace : Form::kPlain;
    if (form_ == Form::kPlain) return;
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        const std::string_view before = field == 0 ? std::string_view() : kFieldBlanks;
        console_.WriteAtCursor(std::string(before) + std::string(kLabels[field]));
        columns_[field] = console_.CursorColumn();
    }
}

// After a resize or a stop the row and its columns are no longer known: the display goes on
// from a new row, with a new label row, or in the plain form if the screen has become too narrow.
// The plain form always leaves the cursor at the start of a row.
void UptimeDisplay::LayOutAgain() {
    if (form_ == Form::kInPlace && console_.CursorColumn() != 1) console_.Write("\n");
    LayOut();
    rewrite_ = true;
}

// The device's uptime gained since the first sample, less the PC's time since the start of the
// display (or the restart); millisecond differences wrap modulo 2^32.
double UptimeDisplay::Difference(double sample, uint32_t now) const {
    const double pc_seconds = static_cast<uint32_t>(now - difference_start_) * 0.001;
    return (sample - first_sample_) - pc_seconds;
}

// The average of successful queries a second since the start of the display.
double UptimeDisplay::Rate(uint32_t now) const {
    return queries_ * 1000.0 / static_cast<uint32_t>(now - start_);
}

// Writes a value over its field, and blanks over the rest of the field, so that nothing of a
// longer value written before stays behind it. A value longer than its field is written whole.
void UptimeDisplay::WriteField(Field field, const std::string &text) {
    console_.MoveToColumn(columns_[field]);
    if (field + 1 == kFieldCount) {
        console_.WriteAtCursor(text);
        console_.ClearToEndOfRow();
        return;
    }
    const int next_label = columns_[field + 1] - static_cast<int>(kLabels[field + 1].size());
    const int blanks = next_label - columns_[field] - static_cast<int>(text.size());
    console_.WriteAtCursor(blanks > 0 ? text + std::string(static_cast<std::size_t>(blanks), ' ')
                                      : text);
}

void UptimeDisplay::Take(double sample, uint32_t now) {
    if (first_sample_ == kNoSampleYet) first_sample_ = sample;
    // An uptime below the one shown last: the device has restarted, or its uptime has wrapped,
    // since then. The difference counts from this sample and this moment from now on, and the
    // sample stands for the one shown last; the query count and the rate go on.
    const bool restarted = sample < program_.last_shown_uptime;
    if (restarted) {
        first_sample_ = sample;
        difference_start_ = now;
        program_.last_shown_uptime = sample;
    }
    if (console_.ScreenChanged()) {
        settling_ = true;
        last_change_ = now;
    }
    if (settling_) {
        if (static_cast<uint32_t>(now - last_change_) <= kScreenSettleMs) return;
        settling_ = false;
        LayOutAgain();
    }
    if (form_ == Form::kInPlace) {
        ShowInPlace(sample, now, restarted);
    } else {
        ShowPlain(sample, now);
    }
}

void UptimeDisplay::ShowInPlace(double sample, uint32_t now, bool restarted) {
    if (rewrite_ || restarted || sample - program_.last_shown_uptime > kUptimeStep) {
        WriteField(kUptime, FormatUptime(sample));
        program_.last_shown_uptime = sample;
        WriteField(kDifference, DifferenceText(Difference(sample, now)));
    }
    if (static_cast<uint32_t>(now - last_rate_) > kRateIntervalMs || (rewrite_ && rate_shown_)) {
        WriteField(kRate, RateText(Rate(now)));
        last_rate_ = now;
        rate_shown_ = true;
    }
    rewrite_ = false;
}

void UptimeDisplay::ShowPlain(double sample, uint32_t now) {
    const uint32_t interval = line_written_ ? kPlainLineIntervalMs : kRateIntervalMs;
    if (static_cast<uint32_t>(now - last_line_) <= interval) return;
    const Values values = {FormatUptime(sample), DifferenceText(Difference(sample, now)),
                           RateText(Rate(now))};
    console_.Write(PlainLines(values, width_));
    program_.last_shown_uptime = sample;
    last_line_ = now;
    line_written_ = true;
}

// While the device does not answer: a pause between attempts, Esc still heard.
bool UptimeDisplay::FailedPassEnds() {
    Fail(program_, "KTR_7_GetUptime");
    for (int waited = 0; waited < kRetryPauseMs; ++waited) {
        if (console_.KeyWaitingOrPause() && EndsDisplay(console_)) return true;
    }
    return false;
}

UptimeDisplayRun UptimeDisplay::Run() {
    if (!program_.quiet()) console_.Write("Press 'Esc' to quit\n");
    console_.ScreenChanged();  // a change before the display began is no concern of it
    LayOut();
    start_ = console_.Milliseconds();
    last_rate_ = start_;
    difference_start_ = start_;
    last_line_ = start_;

    for (;;) {
        double sample = 0.0;
        if (KTR_7_GetUptime(&sample) != 0) {
            if (FailedPassEnds()) break;
            continue;
        }
        ++queries_;
        Take(sample, console_.Milliseconds());
        if (console_.KeyWaitingOrPause() && EndsDisplay(console_)) break;
    }
    // Ends the row of values; the plain form's lines are ended already.
    if (form_ == Form::kInPlace) console_.Write("\n");
    return {queries_, static_cast<uint32_t>(console_.Milliseconds() - start_)};
}

}  // namespace

UptimeDisplayRun RunUptimeDisplay(Program &program) {
    return UptimeDisplay(program).Run();
}

}  // namespace ktr7test
