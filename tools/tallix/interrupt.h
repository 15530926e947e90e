// Ctrl-C while a command runs: SIGINT raises a flag that the shell's waits,
// its batched requests and its transport check, so that the command stops at
// the next request and the shell returns to the prompt.
#ifndef TALLIX_SHELL_INTERRUPT_H
#define TALLIX_SHELL_INTERRUPT_H

#include <chrono>

namespace tallix::shell {

// Installs the SIGINT handler (system calls are not restarted).
void install_interrupt_handler();
bool interrupted();
void raise_interrupt();  // what SIGINT does; also for tests
void clear_interrupt();
// Sleeps for d; false when interrupted first.
bool sleep_interruptible(std::chrono::nanoseconds d);

// Puts a layer over the transport in use that fails a command's next send
// or receive with EINTR once Ctrl-C was pressed. Over the in-process
// transport it waits for replies in short slices so that a slow reply does
// not hold Ctrl-C up; the socket transport's wait ends on the signal itself.
void interrupt_transport();

}  // namespace tallix::shell

#endif
