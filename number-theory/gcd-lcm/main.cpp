// Reads two numbers and prints their greatest common divisor, found by trying every candidate
// from 1 up to the larger number, and their least common multiple.
#include <climits>
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    int c = 0;
    [[maybe_unused]] int d = 0;
    int maxm = 1;

    std::cout << "enter two number: " << std::endl;
    std::cin >> a >> b;

    if (a > b)
        c = a;
    else
        c = b;

    for (int i = 1; i <= c; i++)
    {
        if (a % i == 0 && b % i == 0)
            maxm = i;
        // the largest Integer has been tried; one more step would overflow
        if (i == INT_MAX)
            break;
    }

    std::cout << "b.m.m : " << maxm << std::endl;
    // the product wraps around when it leaves the Integer range
    std::cout << "k.m.m : " << a * b / maxm << std::endl;
    return 0;
}
