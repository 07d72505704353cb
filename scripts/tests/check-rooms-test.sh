#!/usr/bin/env bash
# Runs scripts/check-rooms.py over small made-up trees: an include from a lower
# room to a higher one fails and names the file; allowed, downward and test
# includes pass.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() { echo "check-rooms-test: $*" >&2; exit 1; }

source_file() {  # source_file PATH INCLUDED...
    mkdir -p "$tree/$(dirname "$1")"
    local path=$1
    shift
    : >"$tree/$path"
    for header in "$@"; do
        echo "#include \"$header\"" >>"$tree/$path"
    done
}

mkdir -p "$tree/scripts"
echo 'lumcore/base/Exception.cpp lumcore/model/PageSet.h a page set rides on the exception' \
    >"$tree/scripts/rooms-allowed.txt"
source_file lumcore/files/Reader.cpp lumcore/model/Page.h lumcore/io/InkInputStream.h
source_file lumcore/attributes/A.h lumcore/index/B.h
source_file lumcore/index/B.h lumcore/attributes/A.h
source_file lumcore/base/Exception.cpp lumcore/model/PageSet.h
source_file lumcore/model/tests/PageTest.cpp lumcore/pad/PadPage.h
source_file scrivo/search/SearchList.cpp scrivo/notebook/FolderList.h
source_file scrivo/views/View.cpp lumcore/model/Page.h profile/labels/Label.h platform/ui/Dc.h
source_file viewers/leafwell/App.cpp scrivo/views/View.h quenby/client/QuenbyClient.h
"$here/check-rooms.py" "$tree" >/dev/null || fail "a tree in order was refused"

source_file lumcore/model/Page.h lumcore/files/Reader.h
source_file scrivo/search/SearchList.cpp scrivo/notebook/FolderList.h scrivo/commands/InkCommands.h
source_file quenby/client/QuenbyClient.cpp quenby/receiver/UploadReceiver.h
source_file profile/prefpages/Page.cpp lumcore/model/Page.h scrivo/shell/Picker.h
source_file export/Writer.cpp profile/QVProfile.h
source_file recognition/engine/search/Search.cpp recognition/cluster/Words.h
if output=$("$here/check-rooms.py" "$tree"); then
    fail "includes out of order were accepted"
fi
for expected in "lumcore/model/Page.h:1: includes lumcore/files/Reader.h" \
    "scrivo/search/SearchList.cpp:2: includes scrivo/commands/InkCommands.h" \
    "quenby/client/QuenbyClient.cpp:1: includes quenby/receiver/UploadReceiver.h" \
    "profile/prefpages/Page.cpp:2: includes scrivo/shell/Picker.h: a lower folder includes a higher one" \
    "export/Writer.cpp:1: includes profile/QVProfile.h: folders side by side" \
    "recognition/engine/search/Search.cpp:1: includes recognition/cluster/Words.h"; do
    grep -qF "$expected" <<<"$output" || fail "not named: $expected"
done
echo "check-rooms-test: passed"
