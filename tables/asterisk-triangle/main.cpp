// Prints a triangle of asterisks, thirteen on the first line and one on the last.
#include <iostream>

int main()
{
    float i = 13;

    for (i = 13; i > 0; i--)
    {
        for (float j = i; j > 0; j--)
            std::cout << "*";
        std::cout << '\n';
    }
    return 0;
}
