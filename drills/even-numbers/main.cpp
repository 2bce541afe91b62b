// Prints the even numbers 2 to 10 with a counted loop.
#include <iostream>

int main()
{
    int i = 0;

    for (i = 2; i <= 10; i = i + 2)
        std::cout << i << '\n';
    return 0;
}
