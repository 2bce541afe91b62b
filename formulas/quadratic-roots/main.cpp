// Reads the coefficients of a*x*x + b*x + c = 0 and tells, by the sign of the discriminant,
// whether the equation has no real root, one root or two, printing the roots it finds.
#include <cmath>
#include <iostream>

int main()
{
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
    float d2 = 0;
    float x1 = 0;
    float x2 = 0;
    [[maybe_unused]] float z = 0;
    float d3 = 0;

    std::cin >> a >> b >> c;
    // each expression is worked out in double, where the products are exact, and rounded
    // once, when it is stored
    d = static_cast<double>(b) * b - 4.0 * a * c;

    if (d < 0)
        std::cout << "This inputs is not responding";
    if (d == 0)
    {
        d2 = -static_cast<double>(b) / (2.0 * a);
        std::cout << "yoru request is have one response . it,s " << d2;
    }
    if (d > 0)
    {
        d3 = std::sqrt(static_cast<double>(d));
        std::cout << "yoru request is have two response\n";
        x1 = (-static_cast<double>(b) + d3) / (2.0 * a);
        x2 = (-static_cast<double>(b) - d3) / (2.0 * a);
        std::cout << x1 << '\t' << x2;
    }
    return 0;
}
