// Fernalda: the Poisson probability of a number of occurrences, given their mean per period.
#include <cmath>
#include <limits>

#include "console.hpp"

using console::Integer;
using console::Real;

// n! as a double: exact up to 22!, the true factorial rounded beyond, infinite past 170!.
// A count of 0 or less has the factorial 1.
double Fac(Integer n) {
    double x = 1;
    for (Integer k = 1; k <= n && x != std::numeric_limits<double>::infinity(); ++k) {
        x *= k;
    }
    return x;
}

// The probability computed from its logarithm, in extended precision, for the counts and
// means whose direct steps would leave the range of a double.
Real en_logaritmos(Real a, Integer n) {
    const long double media = a;
    const long double cuenta = n;
    const long double potencia = n == 0 ? 0.0L : cuenta * std::log(std::fabs(media));
    const long double factorial = n > 0 ? std::lgamma(cuenta + 1) : 0.0L;
    const long double logaritmo = potencia - media - factorial;
    const Real signo = std::signbit(media) && n % 2 != 0 ? -1.0f : 1.0f;
    if (logaritmo > 100) {  // far beyond the largest Real
        return signo * std::numeric_limits<Real>::infinity();
    }
    return signo * console::to_real(static_cast<double>(std::exp(logaritmo)));
}

Real Poisson(Real a, Integer n) {
    if (n <= 12) {
        const double potencia = std::pow(static_cast<double>(a), static_cast<double>(n));
        const double factor = std::exp(-static_cast<double>(a));
        const double producto = potencia * factor;
        const double cociente = producto / Fac(n);
        if (std::isfinite(potencia) && std::isfinite(factor) && std::isfinite(cociente)) {
            return console::to_real(cociente);
        }
    }
    // n! no longer fits an Integer, or a step left the range of a double
    return en_logaritmos(a, n);
}

int main(int argc, char** argv) {
    if (const int estado =
            console::options(argc, argv, "fernalda",
                             "Muestra la probabilidad de Poisson de un n\xFAmero de ocurrencias.");
        estado >= 0) {
        return estado;
    }
    Real a;
    Integer n;
    console::print(
        "Introduzca el numero de ocurrencias de un fenomeno por periodo de tiempo \n"
        " y el numero de ocurrrencias por periodo:");
    console::scan(a, n);
    const Real P = Poisson(a, n);
    console::print("La Fernalda es: %f", P);
    return console::finish("fernalda", 0);
}
