/*
 * Holds the program's single set of start steps, created empty on first use.
 */
#include "core/start/seams.h"

StartSeams &seams()
{
    static StartSeams instance;
    return instance;
}
