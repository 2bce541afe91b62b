// Reads the grades and credits of two courses for each of five students, prints the table of
// the credit-weighted averages after every student, then ranks the five averages, best first.
#include <iostream>

int main()
{
    int i = 0;
    int i1 = 0;
    int k = 0;
    float avg[10] = {};
    float sumv = 0;
    float sumn = 0;
    float cash = 0;
    float n[10] = {};
    float v[10] = {};

    for (i = 0; i <= 4; i++)
    {
        std::cout << "daneshjoo  " << i + 1 << std::endl;
        sumv = 0;
        sumn = 0;
        for (i1 = 0; i1 <= 1; i1++)
        {
            // a read that fails leaves 0, not the grade or credit of the student before
            n[i1] = 0;
            v[i1] = 0;
            std::cout << "nomre" << std::endl;
            std::cin >> n[i1];
            std::cout << "vahed" << std::endl;
            std::cin >> v[i1];
            sumv = sumv + v[i1];
            // the product is formed in double, where it is exact
            sumn = sumn + static_cast<double>(n[i1]) * v[i1];
        }
        avg[i] = sumn / sumv;
        for (k = 0; k <= 4; k++)
            std::cout << "==" << avg[k] << '\n';
    }

    for (i = 0; i <= 3; i++)
        for (k = 0; k <= 3; k++)
            if (avg[k + 1] > avg[k])
            {
                cash = avg[k];
                avg[k] = avg[k + 1];
                avg[k + 1] = cash;
            }

    for (i = 0; i <= 4; i++)
        std::cout << avg[i] << '\t';
    return 0;
}
