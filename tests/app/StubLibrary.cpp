// A routine library that exports none of the routines: start-up must name
// the first missing one and end the program with code 2.
extern "C" int stub_library_marker() { return 0; }
