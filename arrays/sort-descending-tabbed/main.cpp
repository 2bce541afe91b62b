// Reads ten numbers and prints them sorted from the largest to the smallest, on one line;
// written with while loops only.
#include <iostream>

int main()
{
    int n[10] = {};
    int i = 0;
    int i1 = 0;
    int cash = 0;

    while (i < 10)
    {
        std::cin >> n[i];
        i++;
    }

    i = 10;
    while (i != 0)
    {
        i--;
        i1 = 9;
        while (i1 != 0)
        {
            i1--;
            if (n[i1] < n[i1 + 1])
            {
                cash = n[i1];
                n[i1] = n[i1 + 1];
                n[i1 + 1] = cash;
            }
        }
    }

    i = 0;
    std::cout << "====namayesh be tartibe bala be paeen====" << std::endl;
    while (i < 10)
    {
        std::cout << n[i] << '\t';
        i++;
    }
    return 0;
}
