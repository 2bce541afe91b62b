// Reads x and prints x*x + 3*x + 4, worked out as (x + 3) * x + 4.
#include <iostream>

int main()
{
    int x = 0;
    int y = 0;

    std::cin >> x;
    y = (x + 3) * x + 4; // wraps around when it leaves the Integer range
    std::cout << y;
    return 0;
}
