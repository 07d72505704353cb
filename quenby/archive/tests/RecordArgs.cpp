// Appends its arguments, one line a run, fields separated by '|', to the file
// named by RECORD_ARGS_OUT: the event command of the archive tests.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("RECORD_ARGS_OUT");
    if (out == nullptr) {
        return 2;
    }
    std::FILE* file = std::fopen(out, "a");
    if (file == nullptr) {
        return 3;
    }
    for (int i = 0; i < argc; ++i) {
        std::fprintf(file, i == 0 ? "%s" : "|%s", argv[i]);
    }
    std::fputc('\n', file);
    std::fclose(file);
    return 0;
}
