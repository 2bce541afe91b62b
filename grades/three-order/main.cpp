// Reads three values and prints them from the largest to the smallest.
#include <iostream>

// Orders the first two values as max and mid, then fits the third above, between or below them.
int main()
{
    float a = 0;
    float b = 0;
    float c = 0;
    float max = 0;
    float mid = 0;
    float min = 0;

    std::cin >> a >> b >> c;

    max = a;
    if (b > max)
    {
        mid = max;
        max = b;
    }
    else
        mid = b;

    if (c >= max)
    {
        min = mid;
        mid = max;
        max = c;
    }
    // Strict, because the branch above leaves max equal to c and must not shift twice; 2 5 3 comes
    // here with mid 2 and ends 5, 3, 2.
    if (max > c && c >= mid)
    {
        min = mid;
        mid = c;
    }
    if (mid > c)
        min = c;

    std::cout << max << "  is maximum" << std::endl;
    std::cout << mid << "  is middle" << std::endl;
    std::cout << min << "  is minimum" << std::endl;
    return 0;
}
