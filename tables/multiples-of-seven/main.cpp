// Prints the first fourteen multiples of seven.
#include <iostream>

int main()
{
    int maz = 0;

    for (int i = 1; i <= 14; i++)
    {
        maz = i * 7;
        std::cout << maz << '\t';
    }
    return 0;
}
