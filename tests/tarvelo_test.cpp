// Tarvelo end to end: the dialogue, the echo and "notas.txt", from given keyboard lines.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Case;

const std::string kCount = "Ingrese el numero de estudiantes: ";
const std::string kMenu =
    "1- Listado de todos los estudiantes.\n"
    "2- El promedio de un estudiante dado.\n"
    "3- El m\xE1ximo y m\xEDnimo promedios.\n"
    "4- Visualizar los datos de un estudiante.\n"
    "5- Salir\n"
    "Ingrese la opcion que desea: ";
const std::string kOpening = kCount + kMenu;

// The heading and the seven prompts of student i, as shown when nothing is echoed.
std::string prompts(int i) {
    return "ESTUDIANTE " + std::to_string(i) +
           "\nCarnet: Nombre: Nota 1: Nota 2: Nota 3: Tarea: Examen Final: ";
}

const std::string kAna = "A-17\nAna Ruiz\n7 8\n9\n10\n6\n5\n";
const std::string kAnaEcho = "A-17 Ana 7 9 10 6 5 ";

std::map<std::string, std::string> notas(const std::string& content) {
    return {{"notas.txt", content}};
}

class Tarvelo : public testing::TestWithParam<Case> {};

TEST_P(Tarvelo, Transcript) {
    transcript::check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tarvelo,
    testing::Values(
        Case{"count zero", "0\n1\n", kOpening, notas("")},
        Case{"count negative", "-3\n5\n", kOpening, notas("")},
        Case{"count not a number", "abc\n2\n", kOpening, notas("")},
        Case{"no input at all", "", kOpening, notas("")},
        Case{"whole record", "1\n1\n" + kAna, kOpening + prompts(0) + kAnaEcho, notas(kAnaEcho)},
        Case{"option outside the menu", "1\n99\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"option not a number", "1\nSalir ya\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"count line holds the option", "1 2\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"two students share the echo line",
             "2\n4\nA-17\nAna\n7\n9\n10\n6\n5\nB-2\nLuis\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "A-17 Ana 7 9 10 6 5 " + prompts(1) + "B-2 Luis 1 2 3 4 5 ",
             notas("A-17 Ana 7 9 10 6 5 B-2 Luis 1 2 3 4 5 ")},
        Case{"carnet with blanks, empty carnet",
             "2\n1\n A17 \nAna\n1\n2\n3\n4\n5\n\nLuis\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + " A17  Ana 1 2 3 4 5 " + prompts(1) + " Luis 1 2 3 4 5 ",
             notas(" A17  Ana 1 2 3 4 5  Luis 1 2 3 4 5 ")},
        Case{"extra text after every value", "1\n1 y\nA 1\nAna Ruiz\n7 8\n9 9\n10 x\n6 6\n5 5\n",
             kOpening + prompts(0) + "A 1 Ana 7 9 10 6 5 ", notas("A 1 Ana 7 9 10 6 5 ")},
        Case{"negative and huge grades", "1\n1\nX\nEva\n-5\n-2147483649\n99999999999\n+0\n-0\n",
             kOpening + prompts(0) + "X Eva -5 -2147483648 2147483647 0 0 ",
             notas("X Eva -5 -2147483648 2147483647 0 0 ")},
        Case{"empty lines before the name and the grades",
             "1\n1\nA\n\n\nAna\n\n7\n\n\n8\n\n9\n\n6\n\n5\n",
             kOpening + prompts(0) + "A Ana 7 8 9 6 5 ", notas("A Ana 7 8 9 6 5 ")},
        Case{"grades that are not numbers", "1\n1\nA\nAna\nx\n-\n+y 4\n.5\n?\n",
             kOpening + prompts(0) + "A Ana 0 0 0 0 0 ", notas("A Ana 0 0 0 0 0 ")},
        Case{"texts longer than their fields",
             "1\n1\nABCDEFGHIJ\n" + std::string(50, 'n') + " Ruiz\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "ABCDEFG " + std::string(39, 'n') + " 1 2 3 4 5 ",
             notas("ABCDEFG " + std::string(39, 'n') + " 1 2 3 4 5 ")},
        Case{"Windows-1252 bytes are kept", "1\n1\n\xD1-1\n\xC1ngel\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "\xD1-1 \xC1ngel 1 2 3 4 5 ",
             notas("\xD1-1 \xC1ngel 1 2 3 4 5 ")},
        Case{"a 0x1A byte is an ordinary character",
             "1\n1\nA\x1a"
             "B\nAna\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) +
                 "A\x1a"
                 "B Ana 1 2 3 4 5 ",
             notas("A\x1a"
                   "B Ana 1 2 3 4 5 ")},
        Case{"last line without a line break", "1\n1\nA\nAna\n1\n2\n3\n4\n5",
             kOpening + prompts(0) + "A Ana 1 2 3 4 5 ", notas("A Ana 1 2 3 4 5 ")},
        Case{"input ends early", "2\n1\nA-1\nEva\n3\n",
             kOpening + prompts(0) + "A-1 Eva 3 0 0 0 0 " + prompts(1) + "  0 0 0 0 0 ",
             notas("A-1 Eva 3 0 0 0 0   0 0 0 0 0 ")}),
    transcript::CaseName());

transcript::Options with_file(const std::string& name, const std::string& content) {
    transcript::Options options;
    options.prepare = [=](const std::filesystem::path& work) {
        std::ofstream(work / name, std::ios::binary) << content;
    };
    return options;
}

TEST(TarveloFile, AnEarlierFileIsEmptied) {
    transcript::check(Case{"", "0\n1\n", kOpening, notas("")}, with_file("notas.txt", "viejo"));
    transcript::check(Case{"", "1\n1\n" + kAna, kOpening + prompts(0) + kAnaEcho, notas(kAnaEcho)},
                      with_file("notas.txt", std::string(1000, 'v')));
}

TEST(TarveloFile, ANameThatIsADirectoryIsReported) {
    transcript::Options options;
    options.prepare = [](const std::filesystem::path& work) {
        std::filesystem::create_directory(work / "notas.txt");
    };
    const auto r = transcript::run("1\n1\n" + kAna, options);
    EXPECT_EQ(r.out, transcript::console_text(kOpening + prompts(0) + kAnaEcho));
    // The system's own reason: Windows refuses a directory as "Permission denied".
    const std::string reason =
        transcript::windows_console() ? "Permission denied" : "Is a directory";
    EXPECT_EQ(r.err, transcript::console_text(
                         "tarvelo: no se pudo escribir el archivo notas.txt: " + reason + "\n"));
    EXPECT_EQ(r.status, 1);
}

TEST(TarveloFile, AFullDiskIsReported) {
    transcript::Options options;
    options.prepare = [](const std::filesystem::path& work) {
        std::filesystem::create_symlink("/dev/full", work / "notas.txt");
    };
    const auto r = transcript::run("1\n1\n" + kAna, options);
    EXPECT_EQ(r.out, transcript::console_text(kOpening + prompts(0) + kAnaEcho));
    EXPECT_EQ(r.err,
              transcript::console_text(
                  "tarvelo: no se pudo escribir el archivo notas.txt: No space left on device\n"));
    EXPECT_EQ(r.status, 1);
}

// Room for 2147483647 records is about 146 GB; the limit makes sure the machine refuses it.
TEST(TarveloMemory, ACountTooLargeEndsBeforeTheMenu) {
    transcript::Options options = with_file("notas.txt", "viejo");
#ifdef UNDER_ADDRESS_SANITIZER
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=4096", 1);
#else
    if (!transcript::launched()) {  // Wine needs more address space than that for itself
        options.memory_limit = std::size_t{1} << 30;
    }
#endif
    auto r = transcript::run("2147483647\n1\n", options);
#ifdef UNDER_ADDRESS_SANITIZER
    // The sanitizer reports the refusal in a line of its own before the program's.
    r.err.erase(0, r.err.find("tarvelo:"));
#endif
    EXPECT_EQ(r.out, kCount);
    EXPECT_EQ(r.err, transcript::console_text(
                         "tarvelo: no hay memoria suficiente para 2147483647 estudiantes\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files, notas("viejo"));
}

// Where standard output and error are one stream, the error line comes after the prompt that
// was printed before it.
TEST(TarveloMemory, TheErrorLineFollowsThePromptInOneStream) {
    transcript::Options options;
#ifdef UNDER_ADDRESS_SANITIZER
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=4096", 1);
#else
    if (!transcript::launched()) {
        options.memory_limit = std::size_t{1} << 30;
    }
#endif
    options.errors_with_output = true;
    auto r = transcript::run("2147483647\n1\n", options);
#ifdef UNDER_ADDRESS_SANITIZER
    // The sanitizer's own line about the refusal comes first.
    if (const std::size_t report = r.out.find("=="); report != std::string::npos) {
        r.out.erase(report, r.out.find('\n', report) + 1 - report);
    }
#endif
    EXPECT_EQ(r.out,
              transcript::console_text(
                  kCount + "tarvelo: no hay memoria suficiente para 2147483647 estudiantes\n"));
    EXPECT_EQ(r.status, 1);
}

// The records' echoes in Tarvelo's output, joined, when the output is the opening and then
// each student's heading and prompts followed by an echo of the record's shape.
std::string echoes(const std::string& console_out, int students) {
    const std::string out = transcript::linux_text(console_out);
    const std::string echo = "[^\n]{0,7} [^ \t\n\r\v\f]{0,39} (-?[0-9]+ ){5}";
    if (out.compare(0, kOpening.size(), kOpening) != 0) {
        return "<no opening>";
    }
    std::string rest = out.substr(kOpening.size());
    std::string joined;
    for (int i = 0; i < students; ++i) {
        if (rest.compare(0, prompts(i).size(), prompts(i)) != 0) {
            return "<no prompts of student " + std::to_string(i) + ">";
        }
        rest.erase(0, prompts(i).size());
        // An echo holds no line break, so the next heading can't be part of it.
        const std::size_t end = i + 1 < students ? rest.find(prompts(i + 1)) : rest.size();
        if (end == std::string::npos || !transcript::matches(rest.substr(0, end), echo)) {
            return "<no echo of student " + std::to_string(i) + ">";
        }
        joined += rest.substr(0, end);
        rest.erase(0, end);
    }
    return joined;
}

TEST(TarveloRobust, EveryPrefixOfADialogueEndsAndWritesItsEcho) {
    const std::string dialogue = "2\n1\n" + kAna + "B 2\nLuis\n1\n2\n3\n4\n5\n";
    transcript::for_every_prefix(dialogue,
                                 [](const std::string& input, const transcript::Result& r) {
                                     const int students = input.empty() ? 0 : 2;
                                     const std::string joined = echoes(r.out, students);
                                     EXPECT_EQ(r.files, notas(joined)) << r.out;
                                 });
}

TEST(TarveloRobust, RandomInputEndsAndTheFileHoldsTheEcho) {
    for (const std::string& garbage : transcript::garbage(1, 40)) {
        const auto r = transcript::run("3\n1\n" + garbage);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string joined = echoes(r.out, 3);
        EXPECT_EQ(r.files, notas(joined)) << testing::PrintToString(garbage.substr(0, 200));
    }
}

// Typed a line at a time: every prompt shows before the program waits, and it waits exactly
// where the dialogue says.
TEST(TarveloTerminal, WaitsForEachReplyAfterItsPrompt) {
    transcript::Terminal t;
    EXPECT_EQ(t.shows(kCount), kCount);
    t.type("2\n");
    EXPECT_EQ(t.shows(kMenu), kMenu);
    t.type("1\n");
    EXPECT_EQ(t.shows("ESTUDIANTE 0\nCarnet: "), "ESTUDIANTE 0\nCarnet: ");
    t.type("A-17\n");
    EXPECT_EQ(t.shows("Nombre: "), "Nombre: ");
    t.type("\n");
    EXPECT_EQ(t.shows_nothing_more(), "");
    t.type("Ana Ruiz\n");
    EXPECT_EQ(t.shows("Nota 1: "), "Nota 1: ");
    t.type("7 8\n");
    EXPECT_EQ(t.shows("Nota 2: "), "Nota 2: ");
    EXPECT_EQ(t.shows_nothing_more(), "");
    t.type("9\n");
    EXPECT_EQ(t.shows("Nota 3: "), "Nota 3: ");
    t.type("10\n");
    EXPECT_EQ(t.shows("Tarea: "), "Tarea: ");
    t.type("6\n");
    EXPECT_EQ(t.shows("Examen Final: "), "Examen Final: ");
    EXPECT_EQ(t.file("notas.txt"), "");  // not touched during the dialogue
    t.type("5\n");
    const std::string next = kAnaEcho + "ESTUDIANTE 1\nCarnet: ";
    EXPECT_EQ(t.shows(next), next);
    const std::pair<const char*, std::string> second[] = {
        {"B-2\n", "Nombre: "}, {"Luis\n", "Nota 1: "}, {"1\n", "Nota 2: "},
        {"2\n", "Nota 3: "},   {"3\n", "Tarea: "},     {"4\n", "Examen Final: "}};
    for (const auto& [reply, prompt] : second) {
        t.type(reply);
        EXPECT_EQ(t.shows(prompt), prompt);
    }
    t.type("5\n");
    EXPECT_EQ(t.shows("B-2 Luis 1 2 3 4 5 "), "B-2 Luis 1 2 3 4 5 ");
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), kAnaEcho + "B-2 Luis 1 2 3 4 5 ");
}

TEST(TarveloTerminal, ACountLineWithTwoNumbersAnswersTheMenu) {
    transcript::Terminal t;
    EXPECT_EQ(t.shows(kCount), kCount);
    t.type("3 2\n");
    const std::string shown = kMenu + "ESTUDIANTE 0\nCarnet: ";
    EXPECT_EQ(t.shows(shown), shown);
    EXPECT_EQ(t.shows_nothing_more(), "");
}

// The same lines typed one at a time and fed from a pipe give the same bytes.
TEST(TarveloTerminal, TypedAndPipedGiveTheSameTranscript) {
    const std::string lines = "1\n7\n" + kAna;
    const auto piped = transcript::run(lines);
    transcript::Terminal t;
    std::string typed = t.shows(kCount);
    std::size_t start = 0;
    for (std::size_t end = lines.find('\n'); end != std::string::npos;
         end = lines.find('\n', start)) {
        t.type(lines.substr(start, end + 1 - start));
        start = end + 1;
        typed += t.shows_nothing_more();
    }
    // Whatever a slow machine has not shown yet within those moments.
    typed += t.shows(piped.out.substr(std::min(typed.size(), piped.out.size())));
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(typed, piped.out);
    EXPECT_EQ(t.file("notas.txt"), piped.files.at("notas.txt"));
}

}  // namespace
