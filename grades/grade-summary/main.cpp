// Reads ten pairs of a grade and its credit count and prints the credit-weighted average,
// the sum of the grades and the sum of the credits.
#include <iostream>

int main()
{
    int i = 0;
    float a = 0;
    float b = 0;
    float sum1 = 0;
    float sum2 = 0;
    float a1 = 0;
    float avg = 0;

    std::cout << "first number request is (nomre) and two number is )tedad e vahed) request\n";
    for (i = 0; i <= 9; i++)
    {
        // a read that fails leaves 0, not the pair before
        a = 0;
        b = 0;
        std::cin >> a;
        std::cin >> b;
        a1 = a1 + a;
        // the product is formed in double, where it is exact
        sum1 = sum1 + static_cast<double>(a) * b;
        sum2 = sum2 + b;
    }
    avg = sum1 / sum2;

    std::cout << "====== amar e tahlil shode ======" << std::endl;
    std::cout << "moadel mishawad  : " << avg << std::endl;
    std::cout << "jam e nomarat mishavad  :  " << a1 << std::endl;
    std::cout << "jam e vahed ha mishavad  :  " << sum2 << std::endl;
    return 0;
}
