// Prints the ten by ten multiplication table.
#include <iostream>

int main()
{
    int i = 0;
    int j = 0;

    for (i = 1; i <= 10; i++)
    {
        for (j = 1; j <= 10; j++)
            std::cout << i * j << '\t';
        std::cout << std::endl;
    }
    return 0;
}
