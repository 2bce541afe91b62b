// Reads a number and prints every divisor smaller than the number itself.
#include <iostream>

int main()
{
    int a = 0;
    int a1 = 0;

    std::cin >> a;
    for (int i = 1; i < a; i++)
    {
        a1 = a % i;
        if (a1 == 0)
            std::cout << i << '\t';
    }
    return 0;
}
