#!/usr/bin/env bash
# Puts the programs' desktop entries and icons from the build tree where the
# desktop finds them: $XDG_DATA_HOME (usually ~/.local/share) applications/
# and icons/hicolor/, so that the suite shows in the desktop's menus and
# notebooks open in Scrivo. The entries start the programs in the build tree.
# Usage: install-desktop-entries.sh [--remove]
set -euo pipefail
cd "$(dirname "$0")/.."
share=$(realpath -m "${ZOQ_BUILD_DIR:-build}/share")
target=${XDG_DATA_HOME:-$HOME/.local/share}

if [[ ${1:-} == --remove ]]; then
    rm -f "$target"/applications/com.zoq.*.desktop "$target"/icons/hicolor/*/apps/com.zoq.*.png
    exit 0
fi
shopt -s nullglob
entries=("$share"/applications/com.zoq.*.desktop)
if [[ ${#entries[@]} -eq 0 ]]; then
    echo "install-desktop-entries: no desktop entries in $share/applications (build first)" >&2
    exit 1
fi
changed=false
install_if_changed() {
    local from=$1 to=$2
    if ! cmp -s "$from" "$to"; then
        mkdir -p "$(dirname "$to")"
        cp "$from" "$to"
        changed=true
    fi
}
for entry in "${entries[@]}"; do
    install_if_changed "$entry" "$target/applications/$(basename "$entry")"
done
for icon in "$share"/icons/hicolor/*/apps/com.zoq.*.png; do
    install_if_changed "$icon" "$target/icons/hicolor/${icon#"$share"/icons/hicolor/}"
done
for mime in "$share"/mime/packages/*.xml; do
    install_if_changed "$mime" "$target/mime/packages/$(basename "$mime")"
done
if $changed; then
    # Caches the desktop reads; missing tools only leave them as they were.
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$target/applications" || true
    command -v update-mime-database >/dev/null && [[ -d $target/mime/packages ]] &&
        update-mime-database "$target/mime" >/dev/null 2>&1 || true
    echo "Desktop entries (com.zoq.*.desktop) are in $target/applications."
fi
