// Reads a number and prints its square and its cube.
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int c = 0;

    std::cin >> a;
    // the results wrap around when they leave the Integer range
    b = a * a;
    c = a * a * a;
    std::cout << "moraba  " << b << '\n' << "moka'ab  " << c;
    return 0;
}
