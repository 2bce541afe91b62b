// Reads two numbers and prints their least common multiple, searching up from the larger one
// to their product, and ends the program as soon as it is found.
#include <climits>
#include <cstdlib>
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int c = 0;
    int i = 0;

    std::cin >> a >> b;
    if (b < a)
        c = a;
    else
        c = b;

    // the product wraps around when it leaves the Integer range
    for (i = c; a * b >= i; i++)
    {
        // only 0 is a multiple of 0, so 0 takes no remainder
        if ((a == 0 && i == 0) || (a != 0 && i % a == 0))
            if ((b == 0 && i == 0) || (b != 0 && i % b == 0))
            {
                std::cout << i << '\t';
                std::exit(0);
            }
        // the largest Integer has been tried; one more step would overflow
        if (i == INT_MAX)
            break;
    }
    return 0;
}
