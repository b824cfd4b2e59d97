// The one way the tests start a program: its standard descriptors are the ones given, whatever
// their numbers, among them the numbers they take (in = 20, out = 0).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "launch.hpp"

namespace {

TEST(Launch, EachStandardDescriptorIsTheOneGivenWhateverItsNumber) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // The program's output pipe at 0, its input at 20.
    ASSERT_EQ(dup2(output[1], 0), 0);
    ASSERT_EQ(dup2(input[0], 20), 20);
    launch::Child child;
    child.command = {"sh", "-c", "read line; echo \"got $line\""};
    child.in = 20;
    child.out = 0;
    const pid_t pid = launch::start(child);
    dup2(saved, 0);
    for (const int fd : {saved, 20, input[0], output[1]}) {
        close(fd);
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(write(input[1], "x\n", 2), 2);
    close(input[1]);
    const std::string shown = launch::read_all(output[0]);
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(shown, "got x\n");
    EXPECT_EQ(launch::exit_status(status), 0);
}

}  // namespace
