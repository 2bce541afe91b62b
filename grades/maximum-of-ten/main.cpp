// Reads ten values and prints the largest of them, or 0 when none is above 0.
#include <iostream>

int main()
{
    int i = 0;
    float a = 0;
    float b = 0;

    for (i = 1; i <= 10; i++)
    {
        // a read that fails leaves 0, not the value before
        a = 0;
        std::cin >> a;
        if (a > b)
            b = a;
    }
    std::cout << b;
    return 0;
}
