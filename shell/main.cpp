#include "shell/mainwnd.h"

int main()
{
    return VorlixMain();
}
