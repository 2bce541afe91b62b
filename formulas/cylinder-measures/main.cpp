// Reads the height and the radius of a cylinder and prints its lateral area, total area and
// volume.
#include <iostream>

int main()
{
    float r = 0;
    float h = 0;
    [[maybe_unused]] float mj = 0;
    [[maybe_unused]] float mk = 0;
    [[maybe_unused]] float haj = 0;

    std::cin >> h >> r;
    // the products are held in long double and each measure is rounded once, to double
    std::cout << "masahat e janebi = "
              << static_cast<double>(static_cast<long double>(r) * 6.28 * h) << std::endl;
    std::cout << "masahat e koli   = "
              << static_cast<double>(static_cast<long double>(r) * 6.28 * h +
                                     static_cast<long double>(r) * 6.28 * r)
              << std::endl;
    std::cout << "hajm e ostovane  = "
              << static_cast<double>(static_cast<long double>(h) * 3.14 * r * r * r);
    return 0;
}
