/*
 * A box is used only where bwrap's path is set.
 */
#include "sandbox.hpp"

bool Sandbox::boxed() const
{
    return !bubblewrap.empty();
}
