// Reads a bound and prints the Fibonacci numbers 1, 2, 3, 5, 8, ... that do not exceed it.
#include <climits>
#include <iostream>

int main()
{
    int n = 0;
    int a1 = 0;
    int a2 = 1;
    int a3 = 0;
    int i = 0;

    std::cout << "adad e avali ra vared konid :" << std::endl;
    std::cin >> n;
    std::cout << "======= Seri adad e figonachi ta adad e vared shode =======" << std::endl;
    for (i = 1; a3 + a2 <= n; i++)
    {
        a3 = a2;
        a2 = a2 + a1;
        a1 = a3;
        std::cout << a2 << " , ";
        // the next term would pass the largest Integer, so it lies above every bound
        if (a2 > INT_MAX - a3)
            break;
    }
    return 0;
}
