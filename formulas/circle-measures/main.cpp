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
    double x = 0; // the real value of a figure, before it is cut to a whole number

    std::cin >> r;
    // each figure is worked out in double and cut toward zero; a value outside the Integer
    // range cannot be cut and gives INT_MIN, -2147483648
    x = r * 3.14 * r;
    mas = x > -2147483649.0 && x < 2147483648.0 ? int(x) : INT_MIN;
    x = 2 * 3.14 * r;
    moh = x > -2147483649.0 && x < 2147483648.0 ? int(x) : INT_MIN;
    x = r * 3.14 * r * r;
    haj = x > -2147483649.0 && x < 2147483648.0 ? int(x) : INT_MIN;

    std::cout << "masahat : " << mas << '\t' << "mohit : " << moh << '\t' << "hajm :" << haj;
    return 0;
}
