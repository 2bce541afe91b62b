// Reads a size n and prints the n by n multiplication table.
#include <iostream>

int main()
{
    int n = 0;
    int i = 0;
    int j = 0;

    std::cout << "adad ra jahat e namayesh n*n jadval e zarb vared konid" << std::endl;
    std::cin >> n;
    // the products wrap around when they leave the Integer range; after the last row and
    // column the counters stop, so that they never step past the largest Integer
    for (i = 1; i <= n; i++)
    {
        for (j = 1; j <= n; j++)
        {
            std::cout << i * j << "\t";
            if (j == n)
                break;
        }
        std::cout << std::endl;
        if (i == n)
            break;
    }
    return 0;
}
