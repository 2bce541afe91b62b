// The seccomp filter every box's program runs under: the calls no exercise needs, refused.
#pragma once

#include <string>

// The filter compiled to the kernel's program, as bwrap reads it; empty where libseccomp cannot
// make it.
std::string seccomp_filter();
