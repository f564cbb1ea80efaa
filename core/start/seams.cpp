#include "core/seams.h"

StartSeams &seams()
{
    static StartSeams instance;
    return instance;
}
