// Solves a1*x + b1*y = c1, a2*x + b2*y = c2: eliminates x to find y, then puts y back into the
// first equation to find x.
#include <iostream>

int main()
{
    float a1 = 0;
    float a2 = 0;
    float b1 = 0;
    float b2 = 0;
    float c1 = 0;
    float c2 = 0;
    float x = 0;
    float y = 0;

    std::cin >> a1 >> b1 >> c1;
    std::cin >> a2 >> b2 >> c2;
    // each expression is worked out in double, where the products are exact, and rounded
    // once, when it is stored
    y = (static_cast<double>(a2) * c1 - static_cast<double>(a1) * c2) /
        (static_cast<double>(a2) * b1 - static_cast<double>(a1) * b2);
    x = (c1 - static_cast<double>(b1) * y) / a1;
    std::cout << x << '\t' << y;
    return 0;
}
