// Morvisca: how many whole minutes, whole hours and whole days a number of seconds makes.
#include "console.hpp"

using console::Integer;

void lee(Integer* x) {
    console::scan(*x);
}

// Each total is computed from seg itself, not from what a larger unit leaves over: 90000 gives
// 1500 minutes, 25 hours and 1 day. Division truncates toward zero, so 59 gives 0 minutes.
void Calcula(Integer seg, Integer* min, Integer* hor, Integer* dia) {
    *min = seg / 60;
    *hor = seg / 3600;
    *dia = seg / 86400;
}

void Imprime(Integer seg, const Integer* min, const Integer* hor, const Integer* dia) {
    // The literal is split after \xED because a hex escape takes every hex digit that follows, and
    // the a of "as" is one.
    console::print(
        "%d segundos son %d minutos, %d horas \n y %d d\xED"
        "as.",
        seg, *min, *hor, *dia);
}

int main(int argc, char** argv) {
    if (const int estado = console::options(argc, argv, "morvisca",
                                            "Convierte segundos en minutos, horas y d\xED"
                                            "as enteros.");
        estado >= 0) {
        return estado;
    }
    Integer seg;
    Integer min;
    Integer hor;
    Integer dia;
    console::print("Introduzca los segundos que desea convertir:");
    lee(&seg);
    Calcula(seg, &min, &hor, &dia);
    Imprime(seg, &min, &hor, &dia);
    return console::finish("morvisca", 0);
}
