#include <cstdio>
#include <cstring>
#include <string>

#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmException.h"

// almmkfile <path> [--kind 1|2]: makes a standard planner file.
int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--kind") == 0)) {
        std::fprintf(stderr, "usage: almmkfile <path> [--kind 1|2]\n");
        return 2;
    }
    int kind = 2;
    if (argc == 4) {
        const std::string value = argv[3];
        if (value != "1" && value != "2") {
            std::fprintf(stderr, "almmkfile: the kind is 1 or 2\n");
            return 2;
        }
        kind = value == "1" ? 1 : 2;
    }
    try {
        almback::makeStandardFile(argv[1], kind);
    } catch (const CAlmException& e) {
        std::string detail;
        for (const AlmValue& v : e.extras()) {
            if (const auto* text = std::get_if<std::string>(&v)) {
                detail += " " + *text;
            }
        }
        std::fprintf(stderr, "almmkfile: error %d:%s\n", e.number(), detail.c_str());
        return 1;
    }
    return 0;
}
