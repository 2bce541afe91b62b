// Reads the first two terms of a geometric progression and a count n, multiplies the second
// term by the ratio n + 1 times and prints the result.
#include <iostream>

int main()
{
    int a1 = 0;
    int a2 = 0;
    int a3 = 0;
    int n = 0;

    std::cin >> a1;
    std::cin >> a2;
    std::cin >> n;
    // with a first term of 0 there is no ratio, and nothing is printed
    if (a1 == 0)
        return 0;
    // INT_MIN / -1 lies outside the Integer range; its wrapped value is -a2
    if (a1 == -1)
        a3 = -a2;
    else
        a3 = a2 / a1;

    // the products wrap around when they leave the Integer range
    for (int i = n; i >= 0; i--)
        a2 = a2 * a3;
    std::cout << a2 << '\t';
    return 0;
}
