// The release's three files in $DIST: what each holds, and a program run from the unpacked
// Debian package.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

namespace fs = std::filesystem;

// Checks a finished release by running the system's archive and binary tools on it and comparing
// what they print with what is expected. The paths are built at start-up from DIST and VERSION and
// shared by the tests, and the fixture ends a test before its body when one of the three files is
// absent. Commands go through one helper that turns a non-zero status into a failure, and listings
// become sets, so their order doesn't count. Tests that need the files themselves unpack them into
// a temporary folder named with the process id, then remove it.
const std::string kDist = std::getenv("DIST") ? std::getenv("DIST") : "dist";
const std::string kVersion = std::getenv("VERSION") ? std::getenv("VERSION") : "";
// Namespace-scope objects in one file are initialized in the order of their definition, so the
// folder and the version must stay above the three paths.
const std::string kZip = kDist + "/consola-" + kVersion + "-windows-x86_64.zip";
const std::string kDeb = kDist + "/consola_" + kVersion + "_amd64.deb";
const std::string kSource = kDist + "/consola-" + kVersion + ".tar.gz";
// The expected contents of both the zip and the Debian package are built from this list, so a name
// added here is at once required as an .exe, a program and a manual page.
const char* const kPrograms[] = {"tarvelo", "brudanza", "quilomar",
                                 "galdeco", "fernalda", "morvisca"};

// What a command prints on its standard output; its status must be 0.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // EXPECT, not ASSERT: GoogleTest's fatal checks can't be used in a function that returns a
    // value, hence the separate return below.
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // The output is read to its end first, so the command can't block on a full pipe while pclose
    // waits for it.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// The release's files, which ./release makes.
class Release : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kZip) && fs::exists(kDeb) && fs::exists(kSource))
            << "no release in " << kDist << ": run ./release first";
    }
};

// Repeated lines collapse into one, and the line break at the end of the text adds no empty entry.
std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.insert(line);
    }
    return lines;
}

// The folder holds this release alone: nothing of another version stays beside it.
TEST_F(Release, TheFolderHoldsThisReleaseAlone) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(kDist)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{fs::path(kZip).filename().string(),
                                            fs::path(kDeb).filename().string(),
                                            fs::path(kSource).filename().string(), "SHA256SUMS"}));
}

// -Z1 prints bare entry names, one a line, so a program inside a subfolder would show its path and
// fail the comparison.
TEST_F(Release, TheZipHoldsTheSixProgramsAndTheGuide) {
    std::set<std::string> expected = {"LEEME.txt"};
    for (const char* program : kPrograms) {
        expected.insert(std::string(program) + ".exe");
    }
    EXPECT_EQ(lines_of(output_of("unzip -Z1 '" + kZip + "'")), expected);
}

// Windows-1252 with "\r\n" line breaks, as Notepad shows it right, in lines that `type` shows
// whole in an 80-column window.
TEST_F(Release, TheGuideIsWindowsText) {
    const std::string guide = output_of("unzip -p '" + kZip + "' LEEME.txt");
    ASSERT_FALSE(guide.empty());
    std::size_t line_start = 0;
    for (std::size_t at = guide.find('\n'); at != std::string::npos;
         at = guide.find('\n', at + 1)) {
        // Must come before the length check: with '\r' just before '\n', at - 1 can't be below
        // line_start, so the unsigned subtraction doesn't wrap. For a line "abc" starting at 10,
        // '\n' is at 14 and the length is 14 - 1 - 10 = 3.
        ASSERT_TRUE(at > 0 && guide[at - 1] == '\r') << "a line break without \\r at " << at;
        EXPECT_LE(at - 1 - line_start, 76u) << guide.substr(line_start, at - 1 - line_start);
        line_start = at + 1;
    }
    // A hex escape runs on while hex digits follow; 'r' and 'm' end these two, but a letter from a
    // to f would be swallowed.
    EXPECT_NE(guide.find("\xE1rea y el per\xEDmetro"), std::string::npos);  // área y el perímetro
    // In UTF-8 both á and í start with the byte C3, so one left unconverted shows here.
    EXPECT_EQ(guide.find('\xC3'), std::string::npos);                       // no UTF-8 left
    EXPECT_NE(guide.find("Consola " + kVersion), std::string::npos);
    for (const char* topic : {"Extraiga el zip", "cmd", "doble clic", "Presione una tecla",
                              "notas.txt", "Ctrl+Z", "--help", "--version", "con punto"}) {
        EXPECT_NE(guide.find(topic), std::string::npos) << topic;
    }
}

// Stripped, each with its version resource and its manifest, as windres reads them back.
TEST_F(Release, EachWindowsProgramDescribesItself) {
    const fs::path folder = fs::temp_directory_path() / ("consola-zip-" + std::to_string(getpid()));
    output_of("unzip -q -o '" + kZip + "' -d '" + folder.string() + "'");
    // Version 1.2.0 becomes "1, 2, 0", and the ", 0" added below completes the four numbers of a
    // version resource.
    const std::string numbers = std::regex_replace(kVersion, std::regex("\\."), ", ");
    for (const char* program : kPrograms) {
        const fs::path exe = folder / (std::string(program) + ".exe");
        EXPECT_LT(fs::file_size(exe), 600u * 1024) << program;
        const std::string resources =
            output_of("x86_64-w64-mingw32-windres -i '" + exe.string() + "' -O rc");
        // The doubled quotes are how windres writes a quote inside a quoted string.
        for (const std::string& wanted : std::vector<std::string>{
                 " FILEVERSION " + numbers + ", 0", " PRODUCTVERSION " + numbers + ", 0",
                 "\"FileVersion\", \"" + kVersion + "\"", "\"ProductName\", \"consola\"",
                 "\"OriginalFilename\", \"" + std::string(program) + ".exe\"",
                 "\"LegalCopyright\", \"Copyright", "level=\"\"asInvoker\"\"",
                 "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\""}) {
            EXPECT_NE(resources.find(wanted), std::string::npos) << program << ": " << wanted;
        }
        EXPECT_EQ(output_of("x86_64-w64-mingw32-objdump -h '" + exe.string() + "'").find(".debug"),
                  std::string::npos)
            << program;
    }
    fs::remove_all(folder);
}

TEST_F(Release, TheChecksumsAreThoseOfTheThreeFiles) {
    // The cd lets the bare names in SHA256SUMS resolve, and the exact text also fixes their order.
    EXPECT_EQ(output_of("cd '" + kDist + "' && sha256sum -c SHA256SUMS"),
              "consola-" + kVersion + "-windows-x86_64.zip: OK\nconsola_" + kVersion +
                  "_amd64.deb: OK\nconsola-" + kVersion + ".tar.gz: OK\n");
}

// The source, in one folder named with the version, holds what builds and releases the
// programs, and nothing a build or a release made.
TEST_F(Release, TheSourceHoldsWhatBuildsThePrograms) {
    const std::set<std::string> files = lines_of(output_of("tar -tzf '" + kSource + "'"));
    const std::string top = "consola-" + kVersion + "/";
    for (const char* wanted :
         {"CMakeLists.txt", "CMakePresets.json", "release", "test", "run", "README.md",
          "packaging/control", "packaging/LEEME.txt", "console/CMakeLists.txt",
          "student_records/main.cpp", "seconds/main.cpp", "man/tarvelo.1"}) {
        EXPECT_EQ(files.count(top + wanted), 1u) << wanted;
    }
    for (const std::string& file : files) {
        // rfind with position 0 tests the start of the name alone, a "starts with".
        EXPECT_EQ(file.rfind(top, 0), 0u) << file;
        // Without a closing slash this also catches names such as "/build-debug".
        EXPECT_EQ(file.find("/build"), std::string::npos) << file;
        EXPECT_EQ(file.find("/dist/"), std::string::npos) << file;
    }
}

TEST_F(Release, TheDebianPackageHoldsTheProgramsTheirPagesAndItsDocuments) {
    std::set<std::string> paths;
    for (const std::string& line : lines_of(output_of("dpkg-deb --contents '" + kDeb + "'"))) {
        if (line.back() != '/') {
            // A listing line has mode, owner, size and time before the path, which starts at "./";
            // folders, ending in '/', were skipped above.
            paths.insert(line.substr(line.find("./")));
        }
    }
    std::set<std::string> expected = {"./usr/share/doc/consola/copyright",
                                      "./usr/share/doc/consola/changelog.gz"};
    for (const char* program : kPrograms) {
        expected.insert(std::string("./usr/bin/") + program);
        expected.insert(std::string("./usr/share/man/man1/") + program + ".1.gz");
    }
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(output_of("dpkg-deb --field '" + kDeb + "' Version"), kVersion + "\n");
    const fs::path tree = fs::temp_directory_path() / ("consola-man-" + std::to_string(getpid()));
    output_of("dpkg-deb -x '" + kDeb + "' '" + tree.string() + "'");
    const std::string page =
        output_of("zcat '" + (tree / "usr/share/man/man1/tarvelo.1.gz").string() + "'");
    const std::string copyright =
        output_of("cat '" + (tree / "usr/share/doc/consola/copyright").string() + "'");
    // Both texts are already in memory, so the tree can go before the checks.
    fs::remove_all(tree);
    EXPECT_NE(page.find("\"consola " + kVersion + "\""), std::string::npos) << page.substr(0, 200);
    // Where the source is and how to report a fault, the project having no public address.
    const std::string source = fs::path(kSource).filename().string();
    EXPECT_NE(output_of("dpkg-deb --field '" + kDeb + "' Description").find(source + ", comes"),
              std::string::npos);
    EXPECT_NE(copyright.find("Source: " + source), std::string::npos) << copyright;
}

TEST_F(Release, TarveloRunsFromTheUnpackedPackage) {
    const fs::path tree = fs::temp_directory_path() / ("consola-deb-" + std::to_string(getpid()));
    output_of("dpkg-deb -x '" + kDeb + "' '" + tree.string() + "'");
    transcript::Options options;
    options.program = (tree / "usr/bin/tarvelo").string();
    // "Ruiz" and "8" are typed but missing from the expected record: the first word of a line is
    // what gets stored.
    const auto r = transcript::run("1\n1\nA-17\nAna Ruiz\n7 8\n9\n10\n6\n5\n", options);
    fs::remove_all(tree);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string echo = "A-17 Ana 7 9 10 6 5 ";
    // Stops here on a shorter output, where the subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(r.out.size(), echo.size());
    EXPECT_EQ(r.out.substr(r.out.size() - echo.size()), echo);
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"notas.txt", echo}}));
}

}  // namespace
