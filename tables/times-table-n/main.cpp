// Reads a size n and prints the n by n multiplication table.
#include <climits>
#include <iostream>

int main()
{
    int n = 0;
    int i = 0;
    int j = 0;

    std::cout << "adad ra jahat e namayesh n*n jadval e zarb vared konid" << std::endl;
    std::cin >> n;
    // the products wrap around when they leave the Integer range
    for (i = 1; i <= n; i++)
    {
        for (j = 1; j <= n; j++)
        {
            std::cout << i * j << '\t';
            // the largest Integer has been tried; one more step would overflow
            if (j == INT_MAX)
                break;
        }
        std::cout << std::endl;
        // the largest Integer has been tried; one more step would overflow
        if (i == INT_MAX)
            break;
    }
    return 0;
}
