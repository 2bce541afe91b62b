// Prints the even numbers 2 to 10 with a pre-tested loop.
#include <iostream>

int main()
{
    int i = 0;

    while (i != 10)
    {
        i = i + 2;
        std::cout << i << '\t';
    }
    return 0;
}
