#include <cstdio>

int main()
{
    printf("Quiva %s\n", QUIVA_VERSION);
    return 0;
}
