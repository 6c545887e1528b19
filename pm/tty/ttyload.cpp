// A program that always runs in the terminal.
#include "pm/tty/tty.h"

const PmDriver* PmLoadDriver(void)
{
    return PmTtyDriver();
}
