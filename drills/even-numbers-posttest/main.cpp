// Prints the even numbers 2 to 10 with a post-tested loop.
#include <iostream>

int main()
{
    int i = 0;

    do
    {
        i = i + 2;
        std::cout << i << '\t';
    } while (i != 10);
    return 0;
}
