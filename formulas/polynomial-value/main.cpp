// Reads x and prints x*x + 3*x + 4, worked out as (x + 3) * x + 4.
#include <iostream>

int main()
{
    int x = 0;
    int y = 0;

    std::cin >> x;
    // wraps around when it leaves the Integer range
    y = (x + 3) * x + 4;
    std::cout << y;
    return 0;
}
