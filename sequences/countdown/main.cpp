// Reads a starting number and counts down from it to 1.
#include <iostream>

int main()
{
    int n = 0;

    std::cout << "Enter the starting number that bigger than zero : ";
    std::cin >> n;
    while (n > 0)
    {
        std::cout << n << ", ";
        n = n - 1;
    }
    std::cout << "Fire! \n";
    return 0;
}
