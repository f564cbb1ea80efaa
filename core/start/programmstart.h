#pragma once

// Program entry of the main program: creates the long-lived objects in their
// order and runs the event loop. Returns the process exit code.
int programmstart(int argc, char **argv);
