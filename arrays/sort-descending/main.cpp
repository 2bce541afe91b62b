// Reads ten numbers and prints them sorted from the largest to the smallest.
#include <iostream>

int main()
{
    int a[10] = {};
    int i = 0;
    int i1 = 0;
    int cash = 0;

    for (i = 0; i < 10; i++)
        std::cin >> a[i];

    for (i = 0; i < 9; i++)
        for (i1 = 0; i1 < 9; i1++)
            if (a[i1] < a[i1 + 1])
            {
                cash = a[i1];
                a[i1] = a[i1 + 1];
                a[i1 + 1] = cash;
            }

    std::cout << "=== adad be tartib e so'odi be nozooli ===\n";
    for (i = 0; i < 10; i++)
        std::cout << a[i] << '\n';
    return 0;
}
