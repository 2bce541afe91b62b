// Dialogues of the formula calculators.
#include "dialogue.hpp"

namespace
{

// Each row holds a label, what is typed and the text expected back; numbers may be parted by
// spaces or newlines. The root with the plus sign comes first: 2 -10 12 has the discriminant 100 -
// 96 = 4, so (10 + 2) / 4 = 3 precedes (10 - 2) / 4 = 2. With a leading 0, 0 2 1 gives 0 / 0 and
// -4 / 0, hence -nan and -inf. The sign of a zero root follows from dividing -0 by 2 or by -2.
const DialogueCase kQuadraticRoots[] = {
    {"two roots", "2 -10 12", "yoru request is have two response\n3\t2"},
    {"one root", "4 4 1", "yoru request is have one response . it,s -0.5"},
    {"no root", "1 0 1", "This inputs is not responding"},
    {"irrational roots", "1 1 -1", "yoru request is have two response\n0.618034\t-1.61803"},
    {"irrational roots again", "3\n-5\n1\n",
     "yoru request is have two response\n1.43426\t0.232408"},
    {"negative zero root", "1 0 0", "yoru request is have one response . it,s -0"},
    {"positive zero root", "-1 0 0", "yoru request is have one response . it,s 0"},
    {"double root minus one", "1 2 1", "yoru request is have one response . it,s -1"},
    {"two negative roots", "2 3 1", "yoru request is have two response\n-0.5\t-1"},
    // The products are exact in double; in single precision they would overflow to infinity
    // and the difference would be not-a-number, printing nothing at all.
    {"discriminant below the Real range", "1e20 1e20 1e20", "This inputs is not responding"},
    {"discriminant above the Real range", "1 1e30 1",
     "yoru request is have two response\ninf\t-inf"},
    {"leading coefficient zero", "0 2 1", "yoru request is have two response\n-nan\t-inf"},
};
DIALOGUES(QuadraticRoots, "quadratic-roots", kQuadraticRoots);

// The six numbers are two equations, each as x coefficient, y coefficient and right side: 1 1 3 1
// -1 1 means x + y = 3 and x - y = 1. The row without x in its first equation is solved by 1 and
// 2, yet expects -nan for x, which fits x being worked out from y through that equation: (2 - 1 *
// 2) / 0. x86 sets the sign of the NaN it makes, and glibc prints it as -nan.
const DialogueCase kLinearSystem[] = {
    {"sum and difference", "1 1 3 1 -1 1", "2\t1"},
    {"whole solution", "2 3 13\n4 -1 5\n", "2\t3"},
    {"fractional solution", "1 1 1 1 -2 0", "0.666667\t0.333333"},
    {"fractional coefficients", "1.5 2.5 3.5 4.5 5.5 6.5", "-1\t2"},
    {"parallel equations", "1 1 1 2 2 3", "inf\t-inf"},
    {"proportional equations", "1 1 1 2 2 2", "-nan\t-nan"},
    {"first equation without x", "0 1 2 1 1 3", "-nan\t2"},
    // In single precision: -2017.99 and 1986.79.
    {"products formed in double precision", "-60.7 -61.7 -93.1 8 8.1 -50.9", "-2017.97\t1986.78"},
};
DIALOGUES(LinearSystem, "linear-system", kLinearSystem);

// Height is typed before radius, and pi is 3.14: for 2 3 the side is 2 * 3.14 * 3 * 2 = 37.68, and
// the two ends add 56.52 to make 94.2. With radius -1 the side's -6.28 cancels the ends' 6.28, so
// the total is 0.
const DialogueCase kCylinderMeasures[] = {
    {"worked example", "2 3",
     "masahat e janebi = 37.68\nmasahat e koli   = 94.2\nhajm e ostovane  = 169.56"},
    {"volume just below a halfway point", "0.5 3.5",
     "masahat e janebi = 10.99\nmasahat e koli   = 87.92\nhajm e ostovane  = 67.3137"},
    // 5384.315: with every step rounded to double the last digit would be 1.
    {"volume on a halfway point", "2 9.5",
     "masahat e janebi = 119.32\nmasahat e koli   = 686.09\nhajm e ostovane  = 5384.32"},
    {"negative radius", "1 -1",
     "masahat e janebi = -6.28\nmasahat e koli   = 0\nhajm e ostovane  = -3.14"},
    {"beyond the Real range", "1e15 1e15",
     "masahat e janebi = 6.28e+30\nmasahat e koli   = 1.256e+31\nhajm e ostovane  = 3.14e+60"},
    {"height zero", "0 5", "masahat e janebi = 0\nmasahat e koli   = 157\nhajm e ostovane  = 0"},
};
DIALOGUES(CylinderMeasures, "cylinder-measures", kCylinderMeasures);

// Takes the same inputs as cylinder-measures but expects the volume first, each number before its
// label. For 0.5 3.5 the exact figure, 67.31375, is halfway between two six-digit results: single
// precision gives 67.3138 here, double 67.3137 there. For 1e15 only the volume passes the
// single-precision limit of about 3.4e38.
const DialogueCase kCylinderReport[] = {
    {"worked example", "2 3", "169.56hajm\n94.2masahat e kol\n37.68masahat e janebi\n"},
    {"volume rounded to a Real", "0.5 3.5",
     "67.3138hajm\n87.92masahat e kol\n10.99masahat e janebi\n"},
    {"negative radius", "1 -1", "-3.14hajm\n0masahat e kol\n-6.28masahat e janebi\n"},
    {"volume beyond the Real range", "1e15 1e15",
     "infhajm\n1.256e+31masahat e kol\n6.28e+30masahat e janebi\n"},
    {"height zero", "0 5", "0hajm\n157masahat e kol\n0masahat e janebi\n"},
};
DIALOGUES(CylinderReport, "cylinder-report", kCylinderReport);

// Fractions are cut off toward zero: radius 5 gives 78.5, 31.4 and 392.5, printed as 78, 31 and
// 392. A figure beyond the int range shows as -2147483648 whatever its sign, as x86's conversion
// gives it, so 882 and -882 end alike.
const DialogueCase kCircleMeasures[] = {
    {"worked example", "3", "masahat : 28\tmohit : 18\thajm :84"},
    {"truncated not rounded", "5", "masahat : 78\tmohit : 31\thajm :392"},
    {"negative radius truncates toward zero", "-3", "masahat : 28\tmohit : -18\thajm :-84"},
    {"exact product", "10", "masahat : 314\tmohit : 62\thajm :3140"},
    {"zero", "0", "masahat : 0\tmohit : 0\thajm :0"},
    {"largest volume in range", "881", "masahat : 2437145\tmohit : 5532\thajm :2147125220"},
    {"volume out of range", "882", "masahat : 2442681\tmohit : 5538\thajm :-2147483648"},
    {"negative volume out of range", "-882", "masahat : 2442681\tmohit : -5538\thajm :-2147483648"},
    {"area out of range", "26153", "masahat : -2147483648\tmohit : 164240\thajm :-2147483648"},
    {"largest Integer", "2147483647",
     "masahat : -2147483648\tmohit : -2147483648\thajm :-2147483648"},
};
DIALOGUES(CircleMeasures, "circle-measures", kCircleMeasures);

const DialogueCase kSumTwo[] = {
    {"worked example", "3 4", "7"},
    {"negative", "-5\n2\n", "-3"},
    {"largest Integer", "2147483646 1", "2147483647"},
    {"wraps around", "2147483647 1", "-2147483648"},
};
DIALOGUES(SumTwo, "sum-two", kSumTwo);

// The area wraps modulo 2^32: 2500000000 - 4294967296 = -1794967296.
const DialogueCase kRectangleMeasures[] = {
    {"worked example", "3 4", "mohit: 14\nmasahat: 12"},
    {"negative side", "-2 3", "mohit: 2\nmasahat: -6"},
    {"area wraps around", "50000 50000", "mohit: 200000\nmasahat: -1794967296"},
};
DIALOGUES(RectangleMeasures, "rectangle-measures", kRectangleMeasures);

// 1290 and 1291 straddle the int limit for the cube: 1291 cubed is 2151685171, which less 2^32 is
// -2143282125. The square first passes it at 46341.
const DialogueCase kSquareCube[] = {
    {"worked example", "3", "moraba  9\nmoka'ab  27"},
    {"negative", "-3", "moraba  9\nmoka'ab  -27"},
    {"largest cube in range", "1290", "moraba  1664100\nmoka'ab  2146689000"},
    {"cube wraps around", "1291", "moraba  1666681\nmoka'ab  -2143282125"},
    {"square wraps around", "46341", "moraba  -2147479015\nmoka'ab  -1932785795"},
};
DIALOGUES(SquareCube, "square-cube", kSquareCube);

// The values fit x * x + 3 * x + 4, so 2 gives 4 + 6 + 4 = 14, and -1 and -2 share the minimum, 2.
// At 46340 the square alone still fits in an int, but the sum, 2147534624, wraps to -2147432672.
const DialogueCase kPolynomialValue[] = {
    {"worked example", "2", "14"},
    {"zero", "0", "4"},
    {"minus three", "-3", "4"},
    {"smallest value", "-1", "2"},
    {"smallest value again", "-2", "2"},
    {"largest in range", "46339", "2147441942"},
    {"wraps around", "46340", "-2147432672"},
};
DIALOGUES(PolynomialValue, "polynomial-value", kPolynomialValue);

} // namespace
