// Reads a bound and prints 1, 1 and then the numbers from 2 up to one below the bound.
#include <iostream>

int main()
{
    int n = 0;
    int i = 2;

    std::cout << "adad e avali ra vared konid :" << std::endl;
    std::cin >> n;
    std::cout << 1 << " , " << 1 << " , ";
    // the test follows the print, so 2 is printed for every bound above 1
    if (n > 1)
        for (i = 2; i == 2 || i < n; i++)
            std::cout << i << " , ";
    return 0;
}
