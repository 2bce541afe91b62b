// Asks for ten numbers and reads them, then asks for ten letters and reads them.
#include <iostream>

int main()
{
    int l[10] = {};
    char m[10] = {};
    int i1 = 0;
    int i2 = 0;

    std::cout << "=== 10 adad ra wared konid ===" << std::endl;
    for (i1 = 0; i1 < 10; i1++)
        std::cin >> l[i1];
    std::cout << "=== 10 harf ra wared konid ===" << std::endl;
    for (i2 = 0; i2 < 10; i2++)
        std::cin >> m[i2];
    return 0;
}
