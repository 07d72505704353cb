#!/bin/sh
# Makes ACCURACY.md: builds the models named (default: small) with
# RecModelTool from a built tree and measures each on its fixed test sets.
#   recognition/modeltool/make-accuracy-report.sh [BUILD_DIR] [RECIPE...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
recipes=${*:-small}
tool="$build/bin/RecModelTool"
out="$here/ACCURACY.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}

{
    echo "# Recognition accuracy"
    echo
    echo "Made by \`recognition/modeltool/make-accuracy-report.sh\` on $(date -u +%Y-%m-%d)."
    echo
    echo "**These figures are an upper bound that says little about real handwriting.**"
    echo "Every test word is synthetic ink drawn with the same stroke fonts the models"
    echo "were trained on (\`cursive\` and \`scripts\`, which draw their letters"
    echo "identically, and \`futural\` and \`rowmans\`, likewise: two letter designs)."
    echo "No set of real ink written by people exists yet, so none is reported."
    echo
    echo "Packages:"
    for p in hershey-fonts-data wamerican wamerican-small wamerican-large; do
        echo "- $p $(version "$p")"
    done
    echo
    echo "The sets (recognition/modeltool/sets/ holds them as text):"
    echo
    echo "- in-distribution: training words, new ink in the training fonts and writer ranges;"
    echo "- unseen dictionary words: dictionary words never drawn in training;"
    echo "- held-out writing: test words by writers outside the training ranges (smaller,"
    echo "  steeper, wider spaced, shakier);"
    echo "- digits and punctuation: synthetic numbers, dates, times and phone numbers,"
    echo "  read against the dictionary's digit patterns;"
    echo "- thickened fonts: test words in \`scriptc\` and \`timesr\`, which draw the two"
    echo "  training designs with parallel shadow strokes the models have never seen;"
    echo "- thickened fonts, single strokes: the same after dropping every stroke that"
    echo "  lies within one font unit of an earlier stroke of its glyph."
    echo
    echo "Every word is recognised alone (the instance's \`OnlyOneWord\` 1) against the"
    echo "model's dictionary images, with no language model; CER is the character"
    echo "error rate of the top answer; latency is per word on one core."
    for recipe in $recipes; do
        model="$work/$recipe"
        start=$(date +%s)
        "$tool" build --recipe "$here/recipes/$recipe.recipe" --out "$model" 2>/dev/null
        built=$(( $(date +%s) - start ))
        "$tool" evaluate --recipe "$here/recipes/$recipe.recipe" --model "$model" \
            --words 100 --out "$work/$recipe.md" >/dev/null 2>&1
        "$tool" evaluate --recipe "$here/recipes/$recipe.recipe" --model "$model" \
            --words 100 --one-word 0 --out "$work/$recipe-split.md" >/dev/null 2>&1
        echo
        echo "## The \`$recipe\` model"
        echo
        echo "Recipe recipes/$recipe.recipe: $(grep -v '^#' "$here/recipes/$recipe.recipe" | tr '\n' ';' | sed 's/;/; /g')"
        echo
        echo "Built in ${built} s (one thread); $(du -sk "$model" | cut -f1) kB on disk."
        echo
        cat "$work/$recipe.md"
        echo
        echo "The same ink with \`OnlyOneWord\` 0: the recognizer may split the ink into"
        echo "words, and the answer is its best chain of words."
        echo
        cat "$work/$recipe-split.md"
    done
    echo
    echo "## Not measured yet"
    echo
    echo "- the \`default\` model (about 20,000 training words): not built for this report;"
    echo "- words outside the dictionary (\`UseCharNgram\` 1): no character n-gram table is built yet;"
    echo "- word segmentation and line assignment of the clustering on synthetic pages;"
    echo "- calibration of the confidences per band;"
    echo "- the reference recognizers (zinnia, tesseract) and the prior-only guess."
    echo
    echo "Known problem: through the pen interface (controller, clustering and"
    echo "recognizer) the same ink does not come back whole: print-font words come"
    echo "back split into several dictionary words and script-font words give no"
    echo "result at all. The recognizer alone keeps these words whole with"
    echo "\`OnlyOneWord\` 0 as well (the second table of each model), so the words are"
    echo "lost in the on-line word split of the clustering and the controller, which"
    echo "hands the recognizer pieces of a word. The figures above are the recognizer's."
} > "$out"
echo "wrote $out"
