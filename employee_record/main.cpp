// Brudanza: takes down one employee's record at the console and shows it back.
#include "console.hpp"

using console::Integer;
using console::Real;

struct fecha {
    Integer dia;
    Integer mes;
    Integer anyo;
};

// The console reads count the terminating zero in a field's size, so each text of 20 holds at most
// 19 characters.
struct persona {
    char nombre[20];
    Integer edad;
    char estado_civil[20];
    Integer altura;
    Integer peso;
    fecha fec;
};

struct empleado {
    persona unapersona;
    Real salario;
    Integer horas_trabajadas;
};

// The reads follow the order of the prompts, and p must point to a whole record, as nothing here
// checks it.
void Entrada(empleado* p) {
    persona& u = p->unapersona;
    console::print("Nombre Empleado:");
    console::read_line(u.nombre);
    console::print("Edad del Empleado:");
    console::scan(u.edad);
    console::print("Estado Civil del Empleado:");
    // The age's read stops after its digits, so with "34\n" typed the "\n" still waits; without
    // this call the next line read would take it and leave the marital status empty. The number
    // reads further down step over such white space by themselves.
    console::discard_pending();
    console::read_line(u.estado_civil);
    console::print("Altura del Empleado");
    console::scan(u.altura);
    console::print("Peso del Empleado:");
    console::scan(u.peso);
    console::print("Introduzca la fecha de nacimiento:\n");
    console::print("Introduzca dia de nacimiento:");
    console::scan(u.fec.dia);
    console::print("Introduzca mes de nacimiento:");
    console::scan(u.fec.mes);
    // The text is in Windows-1252, where F1 is the n with a tilde; the escape ends there because
    // "o" is no hexadecimal digit.
    console::print("Introduzca a\xF1o de nacimiento:");
    console::scan(u.fec.anyo);
    console::print("Introduzca el salario:");
    console::scan(p->salario);
    console::print("Introduzca las horas trabajadas:");
    console::scan(p->horas_trabajadas);
}

void Muestra(empleado up) {
    const persona& u = up.unapersona;
    console::print("El empleado es:%s\n", u.nombre);
    console::print("\nLa edad del empleado es: %d\n", u.edad);
    console::print("Estado Civil:%s\n", u.estado_civil);
    console::print("\nLa altura del empleado es: %d\n", u.altura);
    console::print("El peso del empleado es: %d\n", u.peso);
    console::print("El empleado nacio el dia: %d-%d-%d\n", u.fec.dia, u.fec.mes, u.fec.anyo);
    console::print("El salario del empleado es: %f\n", up.salario);
    console::print("las horas trabajadas son: %d\n", up.horas_trabajadas);
}

int main(int argc, char** argv) {
    // A result of 0 or more is the exit status of a run that ends here; a negative one lets the
    // program go on.
    if (const int estado = console::options(argc, argv, "brudanza",
                                            "Toma los datos de un empleado y los muestra.");
        estado >= 0) {
        return estado;
    }
    // The record starts without values, so Entrada must come before Muestra, which prints every
    // field.
    empleado up;
    Entrada(&up);
    Muestra(up);
    return console::finish("brudanza", 0);
}
