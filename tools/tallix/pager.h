// Long output through $PAGER (less -FRX when unset) when standard output is
// a terminal and the text is longer than a page.
#ifndef TALLIX_SHELL_PAGER_H
#define TALLIX_SHELL_PAGER_H

#include <string>

#include "session.h"

namespace tallix::shell {

// Lines the terminal on standard output shows; 0 when not known.
int terminal_rows();
// Columns of that terminal; 0 when not known.
int terminal_columns();

// The text through the pager when it is longer than a page; false when it
// was not paged (and is still to be written).
bool page(const Session& s, const std::string& text);

}  // namespace tallix::shell

#endif
