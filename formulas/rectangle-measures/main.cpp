// Reads the two sides of a rectangle and prints its perimeter and its area.
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;

    std::cin >> a;
    std::cin >> b;
    // the results wrap around when they leave the Integer range
    c = (a + b) * 2;
    d = a * b;
    std::cout << "mohit: " << c << '\n' << "masahat: " << d;
    return 0;
}
