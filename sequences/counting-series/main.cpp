// Reads a bound and prints 1, 1 and then the numbers from 2 up to one below the bound.
#include <iostream>

int main()
{
    int n = 0;
    int i = 2;

    std::cout << "adad e avali ra vared konid :" << std::endl;
    std::cin >> n;
    std::cout << 1 << " , " << 1 << " , ";
    // the test follows the print: 2 is printed for every bound above 1, and each number after
    // it only while it is below the bound
    if (n > 1)
    {
        std::cout << i << " , ";
        for (i = 3; i < n; i++)
            std::cout << i << " , ";
    }
    return 0;
}
