// The library's public declarations with default visibility.
//
// libtallix is built with hidden visibility; every exported name is declared
// in the public headers, so including them through this file is what makes a
// definition visible. Every library source includes this before anything else.
#ifndef TALLIX_SUPPORT_PUBLIC_API_H
#define TALLIX_SUPPORT_PUBLIC_API_H

#pragma GCC visibility push(default)
#include "tallix/tallix.h"
#pragma GCC visibility pop

#endif
