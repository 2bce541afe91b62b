// Reads ten numbers and prints them back in the order read, with nothing between them.
#include <iostream>

int main()
{
    int b[10] = {};
    int i = 0;

    for (i = 0; i < 10; i++)
        std::cin >> b[i];
    for (i = 0; i < 10; i++)
        std::cout << b[i];
    return 0;
}
