// The plain copy a Windows Tarvelo is measured against: standard input to standard output in
// blocks of 1 MiB, nothing converted or computed.
#include <windows.h>

#include <vector>

int main() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<char> block(1 << 20);
    DWORD got = 0;
    while (ReadFile(in, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0) {
        for (DWORD put = 0, done = 0; done < got; done += put) {
            if (!WriteFile(out, block.data() + done, got - done, &put, nullptr) || put == 0) {
                return 1;
            }
        }
    }
    return 0;
}
