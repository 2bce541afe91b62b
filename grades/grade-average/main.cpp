// Reads ten grades and prints their average.
#include <iostream>

int main()
{
    float a = 0;
    float sum = 0;
    int i = 0;

    for (i = 1; i <= 10; i++)
    {
        // a read that fails leaves 0, not the grade before
        a = 0;
        std::cin >> a;
        sum = sum + a;
    }
    sum = sum / 10;

    std::cout << "=== moadel e shoma dar 10 nimre ===" << std::endl;
    std::cout << sum;
    return 0;
}
