// Reads one number and ends.
#include <iostream>

int main()
{
    int a = 0;

    std::cin >> a;
    return 0;
}
