// Prints the numbers 1 to 10 with a counted loop.
#include <iostream>

int main()
{
    int i = 0;

    for (i = 1; i <= 10; i++)
        std::cout << i << '\n';
    return 0;
}
