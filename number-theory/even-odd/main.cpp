// Reads a number and says whether it is even or odd.
#include <iostream>

int main()
{
    int a = 0;
    int a1 = 0;

    std::cout << "==== adad ra jahat e zoj ya fard boodan wared konid . ====" << std::endl;
    std::cin >> a;
    a1 = a % 2;
    if (a1 == 0)
        std::cout << "=== adad e woroodi zoj ast ===";
    else
        std::cout << "=== adad e woroodi fard ast ===";
    return 0;
}
