// Reads a number and says whether it is one, two or something else.
#include <iostream>

int main()
{
    int a = 0;

    std::cin >> a;
    switch (a)
    {
    case 1:
        std::cout << "your input number is ONE .";
        break;
    case 2:
        std::cout << "your input number is TWO .";
        break;
    default:
        std::cout << "your input number is not ONE or TWO .";
        break;
    }
    return 0;
}
