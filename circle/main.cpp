// Quilomar: the area and perimeter of a circle and the volume of the sphere of its radius.
#include <cmath>

#include "console.hpp"

using console::Real;

int main(int argc, char** argv) {
    // A negative result lets the program go on; zero or more ends it here with that status.
    if (const int estado = console::options(argc, argv, "quilomar",
                                            "Muestra el \xE1rea y el per\xEDmetro de un c\xEDrculo "
                                            "y el volumen de la esfera de su radio.");
        estado >= 0) {
        return estado;
    }
    Real R;
    Real A;
    Real P;
    Real V;
    console::print("Escriba el radio de la circunferencia:\t");
    console::scan(R);
    // A NaN passes, since it compares false.
    if (R < 0) {
        console::print("Error, el radio negativo no existe");
    } else {
        // Working in double leaves the rounding to Real to to_real, once per result.
        const double radio = R;
        A = console::to_real(std::pow(radio, 2.0) * 3.141592653589793);
        P = console::to_real(radio * 6.283185307179586);
        // 4πr³/3: a radius of 3 gives 27 × 12.566 / 3, about 113.097.
        V = console::to_real(std::pow(radio, 3.0) * 12.566370614359172 / 3.0);
        console::print("El area de la circunferencia sera: %f\n", A);
        console::print("El perimetro de la circunferencia sera: %f\n", P);
        console::print("El volumen de la esfera asociada a la circunferencia sera: %f\n", V);
    }
    // A negative radius ends here too, also passing 0.
    return console::finish("quilomar", 0);
}
