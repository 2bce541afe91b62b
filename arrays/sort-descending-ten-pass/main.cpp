// Reads ten numbers and prints them sorted from the largest to the smallest, in ten passes.
#include <iostream>

int main()
{
    int a[10] = {};
    int i = 0;
    int i2 = 0;
    int i1 = 0;
    int cash = 0;

    for (i = 0; i < 10; i++)
        std::cin >> a[i];

    for (i2 = 0; i2 < 10; i2++)
        for (i1 = 0; i1 < 9; i1++)
            if (a[i1] < a[i1 + 1])
            {
                cash = a[i1];
                a[i1] = a[i1 + 1];
                a[i1 + 1] = cash;
            }

    std::cout << "---------------------it's sorted ---------------------- " << std::endl;
    for (i = 0; i < 10; i++)
        std::cout << a[i] << '\n';
    return 0;
}
