// The first process of every box, the checker's own executable started again inside it.
#pragma once

// The box's first process: `argv` is [self, "--box-init", limits..., "--", program, args...].
// Sets the run's limits inside the box's own user namespace, starts the program, reaps every
// process left to it and reports how the program ended. Returns the checker's exit status.
int box_init(int argc, char** argv);
