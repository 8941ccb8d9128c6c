/*
 * Sends the shared failure path's messages to the program's console: each function builds a
 * ConsoleFailureOutput on the stack for one library call, and that object filters the lines by the
 * program's output level.
 */
#include "output.h"

#include "failure.h"

namespace ktr7test {
namespace {

// The failure path's lines on the program's console, by output level.
class ConsoleFailureOutput final : public ktr7::FailureOutput {
  public:
    explicit ConsoleFailureOutput(Program &program) : program_(program) {}

    // Error lines are written at every output level, quiet included.
    void ErrorLine(const std::string &line) override { program_.console.Write(line); }
    void Flushing() override {
        Debug(program_, "Flushing communication buffers of the Ostrel adapter...\n");
    }
    void Flushed() override {
        // Debug mode gets the long wording, normal mode the short one, and quiet mode nothing.
        if (program_.debug()) {
            program_.console.Write("Communication buffers of the Ostrel adapter were flushed\n");
        } else if (!program_.quiet()) {
            program_.console.Write("Buffers flushed\n");
        }
    }

  private:
    Program &program_;
};

}  // namespace

void Debug(Program &program, std::string_view text) {
    if (program.debug()) program.console.Write(text);
}

void ReportError(Program &program, const char *function) {
    ConsoleFailureOutput output(program);
    ktr7::ReportFailure(output, function);
}

void FlushBuffers(Program &program) {
    ConsoleFailureOutput output(program);
    ktr7::FlushAdapter(output);
}

void Fail(Program &program, const char *function) {
    ConsoleFailureOutput output(program);
    ktr7::FailurePath(output, function);
}

}  // namespace ktr7test
