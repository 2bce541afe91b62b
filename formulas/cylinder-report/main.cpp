// Reads the height and the radius of a cylinder and prints its volume, total area and lateral
// area, each value followed by its name.
#include <iostream>

int main()
{
    float h = 0;
    float r = 0;
    float c = 0;
    float d = 0;
    float e = 0;

    std::cin >> h >> r;
    // the products are held in long double and each measure is rounded once, when stored
    c = static_cast<long double>(h) * 3.14 * r * r * r;
    d = static_cast<long double>(r) * 6.28 * h + static_cast<long double>(r) * 6.28 * r;
    e = static_cast<long double>(r) * 6.28 * h;
    std::cout << c << "hajm\n";
    std::cout << d << "masahat e kol\n";
    std::cout << e << "masahat e janebi\n";
    return 0;
}
