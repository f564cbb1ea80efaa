#include "core/start/programmstart.h"

int main(int argc, char **argv)
{
    return programmstart(argc, argv);
}
