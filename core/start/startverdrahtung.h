#pragma once

// Assigns the start-up and connect steps that this program has to the
// sequence's seams. Called once by the program entry.
void verdrahteStart();
