#include <cstdio>

int main()
{
    std::puts("The apps manager is not built yet.");
    return 0;
}
