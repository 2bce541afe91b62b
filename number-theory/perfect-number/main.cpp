// Reads a number, adds up its divisors smaller than itself and says whether the sum equals
// the number, that is, whether the number is perfect.
#include <iostream>

int main()
{
    int a = 0;
    int sum = 0;

    std::cin >> a;
    // the sum wraps around when it leaves the Integer range
    for (int i = 1; i < a; i++)
        if (a % i == 0)
            sum = sum + i;

    std::cout << "Majmoo e maghsoom alay haye adad e voroodi = " << sum << std::endl;
    if (sum == a)
        std::cout << "---------- adad Kamel AST .----------\n";
    else
        std::cout << "----------------adad Kamel NIST .------------------\n";
    return 0;
}
