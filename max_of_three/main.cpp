// Galdeco: the largest of three integers.
#include "console.hpp"

using console::Integer;

void LeerDatos(Integer* a, Integer* b, Integer* c) {
    console::print("Introduzca los tres numeros:");
    console::scan(*a, *b, *c);
}

// Starts from a and lets b, then c, replace the value only when strictly greater, so a tie keeps
// what is there: 3, 7, 5 takes *M from 3 to 7 and leaves it. M must point to an Integer.
Integer maximo(Integer a, Integer b, Integer c, Integer* M) {
    *M = a;
    if (b > *M) {
        *M = b;
    }
    if (c > *M) {
        *M = c;
    }
    return *M;
}

int main(int argc, char** argv) {
    if (const int estado =
            console::options(argc, argv, "galdeco", "Muestra el mayor de tres n\xFAmeros enteros.");
        estado >= 0) {
        return estado;
    }
    Integer a;
    Integer b;
    Integer c;
    Integer M;
    LeerDatos(&a, &b, &c);
    maximo(a, b, c, &M);
    console::print("El Maximo es: %d", M);
    return console::finish("galdeco", 0);
}
