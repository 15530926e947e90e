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
// A message line for standard error ("% show ...: why"), written after
// everything standard output already has. While output is collected the
// line is held with it, so that it comes after the collected text however
// that goes out (filtered, paged, drawn).
void put_error(std::string_view line);

// While one lives, put() adds to it instead of writing (output filters read
// a command's whole output before it goes out), and put_error() lines wait
// in it. They nest. The owner writes the text, then puts the lines of
// take_errors(); lines not taken go to the collector around it when it
// ends, or out.
class CollectedOutput {
 public:
  CollectedOutput();
  ~CollectedOutput();
  CollectedOutput(const CollectedOutput&) = delete;
  CollectedOutput& operator=(const CollectedOutput&) = delete;
  void add(std::string_view text) { text_.append(text); }
  void add_error(std::string_view line) { errors_.append(line); }
  std::string take();
  // The held lines, for put_error() once the text is out.
  std::string take_errors();

 private:
  CollectedOutput* outer_;
  std::string text_;
  std::string errors_;
};

// For tests: forget a failure.
void reset_output_state();

}  // namespace tallix::shell

#endif
