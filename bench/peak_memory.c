/* Runs a program and writes how it ended to a report file: its wall time in microseconds, its peak
 * resident memory in KiB and its exit status. A program started straight from the benchmark would
 * inherit the benchmark's own peak (the kernel carries it over at exec), so it is started from here,
 * a small process, by fork and exec.
 *   murivo_peak_memory REPORT PROGRAM [ARGUMENTS...] */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long microseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: murivo_peak_memory REPORT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const long long start = microseconds();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0) {
        return 1;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        return 1;
    }
    const long long end = microseconds();
    FILE* report = fopen(argv[1], "w");
    if (report == NULL) {
        return 1;
    }
    fprintf(report, "%lld %ld %d\n", end - start, usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    fclose(report);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
