// The byte-moving floor of a Tarvelo run: reads standard input to its end, writes the given
// output bytes to standard output in large blocks (through pipes enlarged as Tarvelo's are), and
// stores the given records as Tarvelo stores "notas.txt" (a new file beside it, each 4 MiB sent to
// the disk once written, fsync'd, renamed over it, the folder fsync'd). Usage: floor OUTPUT_BYTES
// RECORD_BYTES, two files made from a run of Tarvelo itself.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// The bytes of a file, mapped: nothing is copied before they are written.
struct Mapped {
    const char* data = nullptr;
    std::size_t size = 0;
};

Mapped map(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat file {};
    if (fd < 0 || fstat(fd, &file) != 0) {
        fail(path);
    }
    Mapped mapped;
    mapped.size = static_cast<std::size_t>(file.st_size);
    if (mapped.size > 0) {
        void* at = mmap(nullptr, mapped.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            fail("mmap");
        }
        mapped.data = static_cast<const char*>(at);
    }
    close(fd);
    return mapped;
}

// Writes in blocks of 1 MiB; with `write_back`, each 4 MiB is sent to the disk once written, as
// Tarvelo does with its file.
void write_all(int fd, const char* data, std::size_t size, bool write_back = false) {
    constexpr off_t kWriteBack = off_t{1} << 22;
    off_t written = 0;
    off_t sent = 0;
    while (size > 0) {
        const ssize_t put = write(fd, data, std::min<std::size_t>(size, 1 << 20));
        if (put <= 0) {
            fail("write");
        }
        data += put;
        size -= static_cast<std::size_t>(put);
        written += put;
        if (write_back && written - sent >= kWriteBack) {
#ifdef CONSOLA_HAVE_SYNC_FILE_RANGE
            sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
#endif
            sent = written;
        }
    }
}

// A pipe of 1 MiB, as Tarvelo asks for.
void enlarge_pipe(int fd) {
    struct stat file {};
    if (fstat(fd, &file) == 0 && S_ISFIFO(file.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor OUTPUT_BYTES RECORD_BYTES\n");
        return 2;
    }
    enlarge_pipe(STDIN_FILENO);
    enlarge_pipe(STDOUT_FILENO);
    const Mapped output = map(argv[1]);
    const Mapped records = map(argv[2]);
    std::vector<char> block(1 << 20);
    while (read(STDIN_FILENO, block.data(), block.size()) > 0) {
    }
    write_all(STDOUT_FILENO, output.data, output.size);
    char name[] = "notas.txt.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        fail("mkstemp");
    }
    write_all(fd, records.data, records.size, true);
    if (fsync(fd) != 0 || close(fd) != 0 || rename(name, "notas.txt") != 0) {
        fail("notas.txt");
    }
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        fail("fsync .");
    }
    close(folder);
    return 0;
}
