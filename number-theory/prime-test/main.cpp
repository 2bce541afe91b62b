// Reads a number and says whether no candidate from 2 up to its square root divides it.
#include <cmath>
#include <iostream>

int main()
{
    int a = 0;
    int d = 1;

    std::cin >> a;
    for (int i = 2; std::sqrt(static_cast<double>(a)) >= i; i++)
        if (a % i == 0)
            d = 0;

    if (d == 1)
        std::cout << "AVAL ast";
    if (d == 0)
        std::cout << "AVAL nist";
    return 0;
}
