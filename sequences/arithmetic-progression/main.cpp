// Reads the first two terms of an arithmetic progression and a count n, and prints the next
// n terms.
#include <iostream>

int main()
{
    int a1 = 0;
    int a2 = 0;
    int a3 = 0;
    int n = 0;

    std::cin >> a1;
    std::cin >> a2;
    // the difference and the terms wrap around when they leave the Integer range
    a3 = a2 - a1;
    std::cin >> n;
    for (int i = n; i > 0; i--)
    {
        a2 = a2 + a3;
        std::cout << a2 << '\t';
    }
    return 0;
}
