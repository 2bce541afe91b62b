// Reads two numbers and prints their greatest common divisor, searching down from the smaller.
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int c = 0;
    int j = 0;
    int i = 0;

    std::cin >> a >> b;
    if (b > a)
        c = a;
    else
        c = b;

    i = c;
    while (j == 0)
    {
        // a candidate of 0 divides only 0, so it takes no remainder
        if ((i == 0 && a == 0 && b == 0) || (i != 0 && a % i == 0 && b % i == 0))
        {
            j = 1;
            std::cout << i;
        }
        else
        {
            // a negative c that misses ends the search: every later candidate is larger in
            // size than c and cannot divide it
            if (i < 0)
                break;
            i--;
        }
    }
    return 0;
}
