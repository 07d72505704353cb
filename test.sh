#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test and check:
#   build     configures and builds the suite with g++, warnings as errors
#   packages  every system file the build used, and every program a test or a
#             check runs, comes from a package the lists in scripts/packages install
#   tests     every unit test and fuzz corpus replay (ctest, on a private bus)
#   lengths   no function over 100 lines but those listed with their reasons
#   format    clang-format leaves every tracked C++ file as it is
#   tidy      clang-tidy finds nothing in the files changed since .ci/tidy-base
#   sanitize  a clang build of the tests and replays with AddressSanitizer and
#             UndefinedBehaviorSanitizer (leaks included) passes them all
#             (ZOQ_SANITIZE_ALL=1: every test)
# CI (CI=true) and ZOQ_TESTS_ONCE=1 run every test once, under the
# sanitizers, in these steps instead (ZOQ_TESTS_ONCE=0 gives CI the steps above):
#   build     the suite itself with g++, warnings as errors (no tests)
#   asan      the clang build of everything, tests and benchmarks included
#   packages  as above, over both builds
#   models    the g++ model tool builds the test models and measures accuracy
#   tests     every other test and replay, in the sanitizer build
#   rooms, lengths, format, tidy (over the sanitizer build) as above
# Arguments go to every ctest run (e.g. -R Registry). ZOQ_SKIP names steps to
# leave out (e.g. ZOQ_SKIP="tidy sanitize"); CI runs them all.
set -uo pipefail
cd "$(dirname "$0")"
build=${ZOQ_BUILD_DIR:-build}
asan_build=${ZOQ_SANITIZE_BUILD_DIR:-build-asan}
jobs=${ZOQ_TEST_JOBS:-$(nproc)}
ctest_args=("$@")

export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C
ZOQ_HOME=$(mktemp -d -t zoq-test.XXXXXX)
export ZOQ_HOME
trap 'rm -rf "$ZOQ_HOME"' EXIT

names=() times=() cpus=() results=()
failed=0

# The processor seconds of this script's finished children: on a busy machine
# the wall time says little, and the processor time over the cores CI has
# estimates what the step takes there.
cpu_seconds() {
    local stat
    read -ra stat </proc/$$/stat
    echo $(((stat[15] + stat[16]) / $(getconf CLK_TCK)))
}

# step NAME COMMAND...: runs one step, notes its wall time, processor time and result.
step() {
    local name=$1 start=$SECONDS cpu status
    cpu=$(cpu_seconds)
    shift
    if [[ " ${ZOQ_SKIP:-} " == *" $name "* ]]; then
        names+=("$name") times+=(0) cpus+=(0) results+=(skipped)
        return 0
    fi
    echo "== $name"
    "$@"
    status=$?
    names+=("$name") times+=($((SECONDS - start))) cpus+=($(($(cpu_seconds) - cpu)))
    if [[ $status -eq 0 ]]; then
        results+=(passed)
    else
        results+=(FAILED)
        failed=1
    fi
    return $status
}

summary() {
    echo "== wall time per step (processor time)"
    local i total=0
    for i in "${!names[@]}"; do
        printf '%-10s %6s  %dm%02ds  (%dm%02ds)\n' "${names[$i]}" "${results[$i]}" \
            $((times[i] / 60)) $((times[i] % 60)) $((cpus[i] / 60)) $((cpus[i] % 60))
        total=$((total + cpus[i]))
    done
    printf '%-10s %6s  %dm%02ds  (%dm%02ds)\n' total "" $((SECONDS / 60)) $((SECONDS % 60)) \
        $((total / 60)) $((total % 60))
}

run_tests() {
    dbus-run-session -- ctest --test-dir "$1" --output-on-failure -j"$jobs" "${ctest_args[@]}"
}

# The sanitizer run covers the readers of untrusted bytes (the ink library's
# files, pads and attributes, the device formats, the export writers, the
# device link and its port choice and device events, the upload receiver, the
# file journal, the settings store, the preferences and user-dirs, the
# groupware store and the calendar filter), the code shared between processes
# (platform/ipc, the link host) and one recognition of synthetic words through
# every recognition library, on the tiny model: after the g++ build of every
# test, a second build of them all would double the run. ZOQ_SANITIZE_ALL=1
# runs every test here; CI runs every test once, in the sanitizer build only.
sanitized_tests=(
    JournalFuzz_replay IpcTest PathsTest RegistryTest RegistryFileFuzz_replay
    LumcoreModelTest LumcorePadTest
    LumcoreIoTest InkInputStreamFuzz_replay
    LumcoreDeviceTest HuffmanDecodeFuzz_replay Device30ReaderFuzz_replay
    Device20FormatReaderFuzz_replay DeviceFormatReaderFuzz_replay
    PadAppendFuzz_replay PadFileFuzz_replay PadLayoutFuzz_replay PadOpenFuzz_replay
    UploadAttributeFuzz_replay AttributeDemarshallerFuzz_replay LabelPayloadFuzz_replay
    FormTemplateFuzz_replay FormRowsFuzz_replay IndexEntriesFuzz_replay IndexFormFuzz_replay
    LumcoreFilesTest InkFileReaderFuzz_replay ScrivoFormatFuzz_replay
    LumcoreExpTest
    KxHostFuzz_replay DeviceMessageFuzz_replay LinkReceiverFuzz_replay
    PortDetectFuzz_replay DeviceEventFuzz_replay
    QuenbyReceiverTest UploadSessionFuzz_replay
    KxConnectTest
    QVProfileTest ScrivoPrefsFuzz_replay UserDirsFuzz_replay
    QuirenTest QRFormulaFuzz_replay QRStoreFuzz_replay OutlookIcsFuzz_replay
    ModelToolSmoke_tiny
)

# What the run over every test leaves out, each with its reason: the model
# builds and the accuracy measurement are long, optimised work on the
# models' numbers, not on untrusted bytes; the g++ build runs them (above, or
# in the models step) and the sanitizer build reads the models they make.
model_tests=(ModelToolBuild_tiny ModelToolBuild_small ModelToolAccuracy_small)
sanitize_excluded=("${model_tests[@]}")

# The first report of any kind ends a sanitized test, leaks included; the
# suppressions name only libraries we do not build.
sanitizer_environment() {
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt:print_suppressions=0"
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
}

# The tests that recognise read the models the main build made (its model
# tests, or its model tool here for those still missing).
models=$(realpath -m "$build")/share/recognition
make_models() {
    local recipe
    for recipe in "$@"; do
        if [[ ! -f $models/$recipe/STAMP ]]; then
            "$build/bin/RecModelTool" build --recipe "recognition/modeltool/recipes/$recipe.recipe" \
                --out "$models/$recipe" >/dev/null || return 1
        fi
    done
}

# configure_asan [cmake -D options...]: the clang build with AddressSanitizer
# and UndefinedBehaviorSanitizer, at -O1 and line tables only: the
# sanitizers' usual level, and all their stack traces need; with the
# precompiled test framework this build takes about three fifths of the
# processor time of -O2 with full debug information. The code only the tests
# use compiles at -O0, which takes a third to a half of the time of -O1 (the
# tests spend theirs in the libraries). CI builds it as unity builds, as it
# does the g++ build. The trace is the package check's.
configure_asan() {
    local unity=()
    if [[ ${CI:-} == true ]]; then
        unity=(-DZOQ_UNITY=ON)
    fi
    mkdir -p "$asan_build"
    cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_WERROR=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZOQ_SANITIZE=ON \
        -DZOQ_PCH=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DZOQ_TEST_CXX_FLAGS=-O0 -DZOQ_MODEL_SHARE="$models" "${unity[@]}" "$@" \
        --trace-format=json-v1 --trace-redirect="$asan_build/configure-trace.json" >/dev/null
}

# ctest_asan ctest-options...: a run in the sanitizer build that builds no model.
ctest_asan() {
    sanitizer_environment
    dbus-run-session -- ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" \
        --fixture-exclude-setup 'ModelTool_.*' "$@" "${ctest_args[@]}"
}

# The list above, or with ZOQ_SANITIZE_ALL=1 every test but sanitize_excluded.
sanitize() {
    local recipes=(tiny)
    local targets=("${sanitized_tests[@]/ModelToolSmoke_tiny/ModelToolEndToEndTest}" kxproto)
    local select=(-R "^($(IFS='|'; echo "${sanitized_tests[*]}"))\$")
    if [[ ${ZOQ_SANITIZE_ALL:-} == 1 ]]; then
        recipes=(tiny small) targets=(all)
        select=(-E "^($(IFS='|'; echo "${sanitize_excluded[*]}"))\$")
    fi
    make_models "${recipes[@]}" &&
        configure_asan -DZOQ_BENCH=OFF &&
        cmake --build "$asan_build" --target "${targets[@]}" &&
        ctest_asan "${select[@]}"
}

# One build of everything, benchmarks included (their only compile here).
build_asan() {
    configure_asan -DZOQ_BENCH=ON && cmake --build "$asan_build"
}

check_packages() {
    local tree
    for tree in "$@"; do
        /usr/bin/python3 scripts/check-packages.py "$tree" "$tree/configure-trace.json" || return 1
    done
}

# Every test but sanitize_excluded, in the sanitizer build.
run_sanitized_tests() {
    make_models tiny small && ctest_asan -E "^($(IFS='|'; echo "${sanitize_excluded[*]}"))\$"
}

# The model builds and the accuracy measurement, in the g++ build.
run_model_tests() {
    dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j"$jobs" \
        -R "^($(IFS='|'; echo "${model_tests[*]}"))\$" "${ctest_args[@]}"
}

# The room order of library includes, and the check's own test.
check_rooms() {
    scripts/tests/check-rooms-test.sh && /usr/bin/python3 scripts/check-rooms.py
}

# No function over 100 lines but those listed with their reasons.
check_lengths() {
    scripts/tests/check-function-length-test.sh && /usr/bin/python3 scripts/check-function-length.py
}

# Nothing in CI reads debug information, and leaving it out of the g++ build
# saves about a fifth of its time there (the sanitizer build keeps it, for
# its stack traces). CI builds from scratch, where unity builds save most.
build_args=()
if [[ ${CI:-} == true ]]; then
    build_args+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DZOQ_UNITY=ON)
fi

scripts/setup.sh || exit 1
# CI runs every test once, in the sanitizer build: running them in the g++
# build as well, and building them twice, took it past 40 minutes on two cores
# (CONTRIBUTING.md has the figures). The g++ build is then the -Werror compile
# of the suite the users run and its package check; the tests compile with
# -Werror in the clang build only.
tests_once=${ZOQ_TESTS_ONCE:-}
if [[ -z $tests_once && ${CI:-} == true ]]; then
    tests_once=1
fi
if [[ $tests_once == 1 ]]; then
    step build scripts/build.sh --configure -DZOQ_TESTS=OFF "${build_args[@]}" || { summary; exit 1; }
    step asan build_asan || { summary; exit 1; }
    step packages check_packages "$build" "$asan_build"
    step models run_model_tests
    step tests run_sanitized_tests
    step rooms check_rooms
    step lengths check_lengths
    step format scripts/format-check.sh
    step tidy /usr/bin/python3 scripts/tidy.py "$asan_build"
    summary
    exit $failed
fi
step build scripts/build.sh --configure -DZOQ_TESTS=ON "${build_args[@]}" || { summary; exit 1; }
step packages check_packages "$build"
step tests run_tests "$build"
step rooms check_rooms
step lengths check_lengths
step format scripts/format-check.sh
step tidy /usr/bin/python3 scripts/tidy.py "$build"
step sanitize sanitize
summary
exit $failed
