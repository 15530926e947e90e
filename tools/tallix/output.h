// The shell's standard output. A write that fails is reported once (on
// standard error, by its error) and every later write is dropped, so that a
// script learns from the exit status that its output is gone; a reader that
// went away (EPIPE) is not reported.
#ifndef TALLIX_SHELL_OUTPUT_H
#define TALLIX_SHELL_OUTPUT_H

#include <string>
#include <string_view>

namespace tallix::shell {

// A closed standard output is a failed one; /dev/null then holds its file
// descriptor, so that no file the shell opens later becomes "standard output".
void check_output_open();
// Writes and flushes; false once output has failed.
bool put(std::string_view text);
// Output failed at some point: the shell ends with status 1.
bool output_failed();
// Checks standard output after text was written to it by others (handlers).
void check_output();
// While one lives, put() adds to it instead of writing (output filters read
// a command's whole output before it goes out). They nest.
class CollectedOutput {
 public:
  CollectedOutput();
  ~CollectedOutput();
  CollectedOutput(const CollectedOutput&) = delete;
  CollectedOutput& operator=(const CollectedOutput&) = delete;
  void add(std::string_view text) { text_.append(text); }
  std::string take();

 private:
  CollectedOutput* outer_;
  std::string text_;
};

// For tests: forget a failure.
void reset_output_state();

}  // namespace tallix::shell

#endif
