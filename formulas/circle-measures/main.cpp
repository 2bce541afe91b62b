// Reads a radius and prints three whole-number figures of it: r * 3.14 * r as the area,
// 2 * 3.14 * r as the perimeter and 3.14 times the cube of r as the volume.
#include <climits>
#include <iostream>

int main()
{
    int mas = 0;
    int moh = 0;
    int r = 0;
    int haj = 0;
    // the real value of a figure, before it is cut to a whole number
    double x = 0;

    std::cin >> r;
    // each figure is worked out in double and cut toward zero; a value outside the Integer
    // range cannot be cut and gives INT_MIN
    x = r * 3.14 * r;
    if (x > INT_MIN - 1.0 && x < INT_MAX + 1.0)
        mas = static_cast<int>(x);
    else
        mas = INT_MIN;
    x = 2 * 3.14 * r;
    if (x > INT_MIN - 1.0 && x < INT_MAX + 1.0)
        moh = static_cast<int>(x);
    else
        moh = INT_MIN;
    x = r * 3.14 * r * r;
    if (x > INT_MIN - 1.0 && x < INT_MAX + 1.0)
        haj = static_cast<int>(x);
    else
        haj = INT_MIN;

    std::cout << "masahat : " << mas << '\t' << "mohit : " << moh << '\t' << "hajm :" << haj;
    return 0;
}
