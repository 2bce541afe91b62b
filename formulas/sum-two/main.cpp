// Reads two numbers and prints their sum.
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int sum = 0;

    std::cin >> a;
    std::cin >> b;
    // wraps around when it leaves the Integer range
    sum = a + b;
    std::cout << sum;
    return 0;
}
