// Reads two numbers and prints their sum.
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int sum = 0;

    std::cin >> a;
    std::cin >> b;
    sum = a + b; // wraps around when it leaves the Integer range
    std::cout << sum;
    return 0;
}
