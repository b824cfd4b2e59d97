// Tarvelo: captures the students' grade records at the console and writes them to "notas.txt".

#include "console.hpp"

using console::Integer;

struct estudiante_t {
    char carnet[8];
    char nombre[40];
    Integer n1;
    Integer n2;
    Integer n3;
    Integer t;
    Integer ef;
};
using estudiante = estudiante_t;

const char* const kPrograma = "tarvelo";
const char* const kArchivo = "notas.txt";

Integer numest() {
    console::print("Ingrese el numero de estudiantes: ");
    Integer n;
    console::scan(n);
    return n;
}

Integer menu() {
    console::print(
        "1- Listado de todos los estudiantes.\n"
        "2- El promedio de un estudiante dado.\n"
        "3- El m\xE1ximo y m\xEDnimo promedios.\n"
        "4- Visualizar los datos de un estudiante.\n"
        "5- Salir\n"
        "Ingrese la opcion que desea: ");
    Integer m;
    console::scan(m);
    return m;
}

// The record as the echo shows it and the grades file holds it: every field and a blank.
constexpr console::Pattern<7> kRegistro{"%s %s %d %d %d %d %d "};

// Prints a prompt and throws away what is left of the line before it.
void pregunta(const char* texto) {
    console::print(texto);
    console::discard_pending();
}

constexpr console::Pattern<1> kEstudiante{"ESTUDIANTE %d\n"};

void introduccion(estudiante* a, Integer n) {
    for (Integer i = 0; i < n; ++i) {
        estudiante& e = a[i];
        console::print(kEstudiante, i);
        pregunta("Carnet: ");
        console::read_rest_of_line(e.carnet);
        console::discard_pending();
        pregunta("Nombre: ");
        console::read_word(e.nombre);
        console::discard_pending();
        pregunta("Nota 1: ");
        console::scan(e.n1);
        pregunta("Nota 2: ");
        console::scan(e.n2);
        pregunta("Nota 3: ");
        console::scan(e.n3);
        console::discard_pending();
        pregunta("Tarea: ");
        console::scan(e.t);
        console::discard_pending();
        console::print("Examen Final: ");
        console::scan(e.ef);
        console::print(kRegistro, e.carnet, e.nombre, e.n1, e.n2, e.n3, e.t, e.ef);
    }
}

// Writes the records to the grades file, which an earlier one makes way for only once they are
// all stored. A file that can't be created, written or closed completely is reported on
// standard error with the system's reason, and so is one whose records the disk did not
// confirm; false is returned for both.
bool llenararchivo(const estudiante* a, Integer n) {
    const console::Stored guardado =
        console::store(kPrograma, kArchivo, [a, n](console::Output& archivo) {
            for (Integer i = 0; i < n; ++i) {
                const estudiante& e = a[i];
                console::print_to(archivo, kRegistro, e.carnet, e.nombre, e.n1, e.n2, e.n3, e.t,
                                  e.ef);
            }
        });
    if (guardado.unconfirmed) {
        console::report(kPrograma,
                        "notas.txt tiene los registros nuevos, pero no se pudo confirmar que "
                        "est\xE9n en el disco",
                        guardado.reason);
        return false;
    }
    if (guardado.reason != 0) {
        console::report(kPrograma, "no se pudo escribir el archivo notas.txt", guardado.reason);
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (const int estado =
            console::options(argc, argv, kPrograma,
                             "Captura las notas de los estudiantes y las guarda en notas.txt.");
        estado >= 0) {
        return estado;
    }
    const Integer n = numest();
    console::Block<estudiante> a;
    if (n > 0) {
        // Left uninitialised: each record is filled by its capture before it is used.
        a = console::allocate<estudiante>(static_cast<std::size_t>(n));
        if (!a) {
            console::complain(kPrograma, "no hay memoria suficiente para %d estudiantes", n);
            return console::finish(kPrograma, 1);
        }
        console::will_fill(a.get(), sizeof(estudiante) * static_cast<std::size_t>(n));
    }
    const Integer m = menu();
    (void)m;
    introduccion(a.get(), n);
    return console::finish(kPrograma, llenararchivo(a.get(), n) ? 0 : 1);
}
