// check-exercises merge A.json B.json ...: the parts of a class, graded apart, read back and
// reported on as one check.
#pragma once

// The arguments from "merge" on; the exit status, as a check's.
int merge_command(int argc, char** argv);
